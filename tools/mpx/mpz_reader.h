// The token reader shared by our definitions, command-table and list sources (.mpz): names,
// numbers, quoted texts, character literals and punctuation, with // and /* */ comments.
// Errors carry the file and line.
#pragma once
#include <string>
#include <vector>

namespace vr::mpz {

enum class Tok { End, Name, Number, Text, Char, Punct };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // a name, the decoded text, the punctuation character
    double number = 0;
    bool integer = false;
    int line = 0;
};

struct Error {
    std::string file;
    int line = 0;
    std::string message;
    std::string format() const { return file + ":" + std::to_string(line) + ": " + message; }
};

class Reader {
public:
    Reader(std::string file, const std::string& source);
    const Token& peek() const { return tokens_[at_]; }
    Token next();
    bool at_end() const { return peek().kind == Tok::End; }
    bool ok() const { return errors_.empty(); }
    const std::vector<Error>& errors() const { return errors_; }

    // Helpers that record an error (at the current token) and return false on a mismatch.
    bool is_punct(char c) const { return peek().kind == Tok::Punct && peek().text[0] == c; }
    bool is_name(const char* word) const { return peek().kind == Tok::Name && peek().text == word; }
    bool accept_punct(char c);
    bool accept_name(const char* word);
    bool expect_punct(char c);
    bool expect_name(std::string* out);
    bool expect_text(std::string* out);
    bool expect_int(long lo, long hi, long* out, const char* what);
    bool expect_number(double* out);
    // A byte given as a number or as a character literal.
    bool expect_byte(int* out, const char* what);
    void error(const std::string& message);
    void error_at(int line, const std::string& message);
    // Skips to just after the next ';' (or a closing brace) to go on after an error.
    void recover();
    const std::string& file() const { return file_; }

private:
    std::string file_;
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    std::vector<Error> errors_;
};

// True for a command, list or variable name: a letter or '_', then letters, digits and '_',
// lower case, at most 47 characters.
bool valid_name(const std::string& name);

}  // namespace vr::mpz
