// The choice-list refreshers over the installation's definitions, with the records they serve
// pointed at lists of the installation: the entry of value 1 becomes the next record's default,
// and in afocal mode two of them offer only the first entry.
#include <gtest/gtest.h>

#include "framework/command/argument_acquisition.h"
#include "framework/command/lists.h"
#include "optics/evaluate/choice_refreshers.h"
#include "optics/lens/lens_data.h"
#include "tests/command/typed_lines.h"

namespace vr {
namespace {

class ChoiceRefreshers : public ::testing::Test {
protected:
    test::TypedLines t;
    void SetUp() override
    {
        t.open({});
        if (HasFatalFailure()) return;
        ASSERT_GT(definitions.arguments.size(), 1004u);
        saved_ = definitions.arguments;
    }
    void TearDown() override
    {
        definitions.arguments = saved_;
        lens.afocal = 0;
        t.close();
    }
    // Record n lists the apodization kinds (none 0, sps 1, nap 2); record n + 1 has no default.
    static void serve(int n)
    {
        definitions.arguments[std::size_t(n)] = ArgumentDescriptor{};
        definitions.arguments[std::size_t(n)].list = std::uint16_t(kRefMessage + 566);
        definitions.arguments[std::size_t(n) + 1] = ArgumentDescriptor{};
    }

private:
    std::vector<ArgumentDescriptor> saved_;
};

TEST_F(ChoiceRefreshers, TheEntryOfValueOneBecomesTheNextDefault)
{
    struct Case {
        int record;
        int (*refresh)();
    } cases[] = {{375, refresh_choices_375}, {609, refresh_choices_609}, {750, refresh_choices_750},
                 {994, refresh_choices_994}, {997, refresh_choices_997}, {1003, refresh_choices_1003}};
    for (const Case& c : cases) {
        serve(c.record);
        current_list_count = 0;
        EXPECT_EQ(c.refresh(), 0) << c.record;
        EXPECT_EQ(current_list_count, 3) << c.record;
        const ArgumentDescriptor& next = definitions.arguments[std::size_t(c.record) + 1];
        EXPECT_EQ(next.default_value, kRefListEntry | 1) << c.record;  // "sps"
        EXPECT_EQ(next.prompt_mode, 6) << c.record;                    // asked with it
    }
}

TEST_F(ChoiceRefreshers, AfocalModeOffersOnlyTheFirstEntry)
{
    struct Case {
        int record;
        int (*refresh)();
    } cases[] = {{757, refresh_choices_757}, {999, refresh_choices_999}};
    for (const Case& c : cases) {
        serve(c.record);
        for (int afocal : {0, 1}) {
            lens.afocal = std::uint8_t(afocal);
            EXPECT_EQ(c.refresh(), 0);
            EXPECT_EQ(current_list_count, afocal ? 1 : 3) << c.record << " afocal " << afocal;
            EXPECT_EQ(definitions.arguments[std::size_t(c.record) + 1].default_value, 0) << c.record;
        }
    }
}

// Without a list of its record (our definitions give these records none yet), a refresher
// leaves no list current and still succeeds.
TEST_F(ChoiceRefreshers, ARecordWithoutAListLeavesNothingCurrent)
{
    definitions.arguments[375] = ArgumentDescriptor{};
    current_list_count = 5;
    EXPECT_EQ(refresh_choices_375(), 0);
    EXPECT_EQ(current_list_count, 0);
}

}  // namespace
}  // namespace vr
