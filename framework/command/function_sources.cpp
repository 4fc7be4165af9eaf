/*
 * Compiles function sources in two passes. The first parses the declarations of all sources and
 * adds functions and parameters to the set; the set is then installed, and the second pass
 * compiles the bodies. Because of that order a body can call a function declared later or in
 * another source. The first failure ends the work, and what was added to the set before it stays
 * there.
 */
#include "framework/command/function_sources.h"

namespace vr {

int compile_function_sources(const std::vector<FunctionSource>& sources, DefinitionSet& set,
                             std::vector<CompiledFunction>* out, FunctionSourceError* error)
{
    out->clear();
    struct Pending {
        std::size_t source;
        FunctionDeclaration declaration;
        int number;
    };
    std::vector<Pending> pending;
    auto fail = [&](const std::string& file, int line, int code, const std::string& text) {
        if (error)
            *error = {file, line, code, text};
        return -1;
    };
    for (std::size_t s = 0; s < sources.size(); ++s) {
        std::vector<FunctionDeclaration> decls;
        CompileDiagnostic diag;
        if (parse_function_declarations(sources[s].text.c_str(), &decls, &diag) != 0)
            return fail(sources[s].file, diag.line, diag.error, diag.text);
        for (const FunctionDeclaration& d : decls) {
            // A function may not take any name already in the set, whatever kind of definition
            // holds it.
            for (const auto& named : set.names)
                if (named.first == d.name)
                    return fail(sources[s].file, d.line, ERR_SYNTAX, "the name " + d.name + " is taken");
            std::vector<std::uint16_t> entries;
            for (const FunctionParameter& p : d.parameters) {
                ArgumentDescriptor record;
                record.value_type = static_cast<std::uint8_t>(p.type | p.shape);
                entries.push_back(add_argument(set, p.name, record));
            }
            FunctionRecord record;
            record.result = static_cast<std::uint8_t>(d.result_type);
            int n = add_function(set, d.name, record, entries);
            // The declaration is copied because decls ends with this source; the index finds the
            // text again for the second pass.
            pending.push_back({s, d, n});
        }
    }
    std::string install_error;
    if (install_definitions(set, &install_error) != 0)
        return fail("", 0, ERR_SYNTAX, install_error);
    for (const Pending& p : pending) {
        CompiledFunction f;
        f.name = p.declaration.name;
        f.number = p.number;
        CompileDiagnostic diag;
        if (compile_function_body(sources[p.source].text.c_str(), p.declaration, &f.code, &f.locals, &diag) != 0)
            return fail(sources[p.source].file, diag.line, diag.error, diag.text);
        // The length is known only now, so it is filled in after the set was installed.
        set.functions[static_cast<std::size_t>(p.number)].code_length = static_cast<std::int16_t>(f.code.size());
        out->push_back(std::move(f));
    }
    return 0;
}

}  // namespace vr
