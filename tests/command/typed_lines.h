// The typed-line session (typed_line_session.h) for a test's SetUp, where a failure to open the
// installation's files ends the test.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/command/typed_line_session.h"

namespace vr::test {

class TypedLines : public TypedLineSession {
public:
    // Call from SetUp; a failure ends the test there.
    void open(std::initializer_list<NamedHandler> handlers = {})
    {
        ASSERT_EQ(open_session(handlers), "");
    }
    void open_table(const CommandHandler* table) { ASSERT_EQ(open_session_table(table), ""); }
};

}  // namespace vr::test
