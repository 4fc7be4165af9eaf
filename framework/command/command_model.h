// The command data model: the records of the definitions file that the compiler, the
// interpreter and the invocation engine work on, and the one global set of loaded definitions.
//
// Records are plain structs decoded field by field from the file (little-endian record tables);
// the name tables and symbol blocks are kept as the raw byte blocks of the file, since their
// lookups work on offsets inside them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/zeroed_vector.h"

namespace vr {

// A definitions name-table value at or above this is an MPX function (value - 0x2000), below it
// a built-in command row.
constexpr int kFunctionValue = 0x2000;
constexpr int kFunctionNumberMask = 0x1fff;
// Longest name a lookup accepts.
constexpr int kNameLimit = 47;
// Condition number of a command that is always available.
constexpr int kAlwaysAvailable = 255;

// Result byte of commands and functions.
constexpr std::uint8_t kResultTypeMask = 0x03;  // 0 none, 1 int, 2 real, 3 char
constexpr std::uint8_t kResultSliderOnly = 0x40;  // nameable only inside a slider callback

// Value types.
constexpr int kTypeInt = 1;
constexpr int kTypeReal = 2;
constexpr int kTypeChar = 3;

// Argument-index entries: bits 0-13 the descriptor number, bit 14 "must be given as a variable".
constexpr std::uint16_t kArgumentNumberMask = 0x3fff;
constexpr std::uint16_t kArgumentByReference = 0x4000;
constexpr std::uint16_t kOpenArgumentList = 0;   // further arguments of any type follow
constexpr std::uint16_t kArgumentWithoutRecord = 1;

// References of argument descriptors: the top three bits give the kind, the low 13 a number.
constexpr std::uint16_t kRefKindMask = 0xe000;
constexpr std::uint16_t kRefNumberMask = 0x1fff;
constexpr std::uint16_t kRefConstant = 0x2000;    // real constant h; in a list field: builder h
constexpr std::uint16_t kRefMessage = 0x4000;     // message h; in a list field: static list h
constexpr std::uint16_t kRefNegMessage = 0x6000;  // message -h
constexpr std::uint16_t kRefGlobal = 0x8000;      // global variable h
constexpr std::uint16_t kRefBuiltin = 0xa000;     // built-in variable h
constexpr std::uint16_t kRefListEntry = 0xc000;   // entry h of the current list
constexpr std::uint16_t kRefPreference = 0xe000;  // preference h

// Argument descriptor value type: bits 0-1 element type, bits 4-5 shape.
constexpr std::uint8_t kShapeOneDim = 0x10;  // for char: a text
constexpr std::uint8_t kShapeTwoDim = 0x20;
// Argument descriptor flags.
constexpr std::uint8_t kArgMustMatchList = 0x02;
constexpr std::uint8_t kArgMayPassOn = 0x04;

// Symbol flags (the variable byte of the byte code).
constexpr std::uint8_t kSymTypeMask = 0x03;
constexpr std::uint8_t kSymIndexed = 0x04;
constexpr std::uint8_t kSymBuiltin = 0x08;
constexpr std::uint8_t kSymGlobal = 0x10;
constexpr std::uint8_t kSymReadOnly = kSymBuiltin | kSymGlobal;
// Symbol dimension codes.
constexpr std::uint8_t kDimScalar = 0;
constexpr std::uint8_t kDimOne = 16;
constexpr std::uint8_t kDimTwo = 32;

// One built-in command row (12 bytes in the file).
struct CommandRecord {
    std::uint16_t needs_flags = 0;
    std::int16_t argument_list = 0;  // the index entry itself for <= 1 argument, else its position
    std::int16_t handler = -1;       // handler-table entry; negative = none
    std::int16_t alternate_handler = -1;
    std::uint8_t result = 0;
    std::uint8_t condition = kAlwaysAvailable;
    std::uint8_t context_letter = 0;  // 0 none, a letter, or '!' to pop one
    std::uint8_t argument_count = 0;
};
constexpr int kCommandRecordSize = 12;

// One compiled MPX function (16 bytes in the file).
struct FunctionRecord {
    std::int32_t code_offset = 0;   // position of the code in its code file
    std::int32_t area_offset = -1;  // position of the loaded code in the code area, -1 = not loaded
    std::int16_t code_length = 0;
    std::int16_t argument_list = 0;
    std::uint8_t result = 0;
    std::uint8_t condition = kAlwaysAvailable;
    std::uint8_t argument_count = 0;
    std::uint8_t private_flag = 0;  // non-zero: the code is in the private code file
};
constexpr int kFunctionRecordSize = 16;

// One argument record (18 bytes in the file).
struct ArgumentDescriptor {
    std::uint16_t prompt = 0;
    std::uint16_t default_value = 0;
    std::uint16_t list = 0;
    std::uint16_t flag_list = 0;
    std::uint16_t minimum = 0;
    std::uint16_t maximum = 0;
    std::uint16_t name = 0;  // offset in the argument-name pool
    std::uint8_t value_type = 0;
    std::uint8_t prompt_mode = 0;
    std::uint8_t condition = 0;
    std::uint8_t flags = 0;
};
constexpr int kArgumentRecordSize = 18;

// The value record of a symbol (4 bytes in the file: LE16 index, flags, dimension code).
struct SymbolValue {
    std::uint16_t index = 0;
    std::uint8_t flags = 0;
    std::uint8_t dimension = kDimScalar;
};

// A symbol table as stored: the name block (LE16 count, LE16 offsets, names) and the value block
// (4-byte records). Both empty = no table.
struct SymbolTable {
    std::vector<std::uint8_t> names;
    std::vector<std::uint8_t> values;
    bool empty() const { return names.empty(); }
};

// One argument or typed value of a running command.
struct ArgumentCell {
    union {
        std::int32_t i;
        double r;
        char c;
        void* p;  // a text or an array
        std::uint8_t raw[8];
    } value{};
    std::int16_t type = 0;   // 1 int, 2 real, 3 char
    std::int16_t mark = 0;   // 0 given, 1 default taken, -1 default taken silently
    std::int16_t length = 0; // 0 scalar; text length + 1; first dimension of an array
    std::int16_t second_dimension = 0;
};

// The loaded definitions. Nothing changes them between loads except the area offsets of the
// function records (code loading) and the result bytes of the condition table (the evaluator).
struct Definitions {
    bool loaded = false;
    std::vector<std::uint8_t> names;  // the definitions name table, raw (big-endian)
    std::vector<CommandRecord> commands;
    std::vector<ArgumentDescriptor> arguments;
    std::vector<double> constants;
    std::vector<std::uint16_t> argument_index;
    std::vector<char> argument_names;  // NUL-terminated names
    SymbolTable globals;
    std::vector<FunctionRecord> functions;
    int local_symbols_flag = 0;
    int global_count = 0;  // G
    std::vector<std::uint8_t> global_data;
    std::vector<std::uint8_t*> global_pointers;  // G pointers into global_data
    // The areas start as zero bytes that nothing writes: until code is loaded or data set,
    // their pages cost nothing.
    pf::ZeroedVector<std::uint8_t> code_area;
    pf::ZeroedVector<std::uint8_t> data_area;
    std::vector<void*> frame_slots;  // min(data-area size, 4000)
    std::vector<std::uint8_t> conditions;  // the ConditionTable block
    int condition_count = 0;
    int help_command_row = -1;
};
extern Definitions definitions;

// Code area: bytes below this hold compiled command lines; function code is loaded above.
constexpr int kCommandLineArea = 0x8000;
constexpr int kMaxFrameSlots = 4000;

// Name of an argument descriptor (its text in the name pool), "" when out of range.
const char* argument_name(const ArgumentDescriptor& record);
// Argument-index entry at position i of a command's list, for a command or function with
// argument_count arguments and the list field argument_list (entry itself for <= 1 argument).
// Returns -1 when the position lies outside the index array.
int argument_index_entry(int argument_list, int argument_count, int i);

}  // namespace vr
