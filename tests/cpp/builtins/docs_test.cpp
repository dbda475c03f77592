// Keeps docs/builtins-implemented.md equal to what the registry implements; with
// VELMORA_WRITE_DOCS=1 it rewrites the file instead.
#include "builtin_cases.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "kva/builtins/name_list.h"

namespace kva::test {
namespace {

namespace fs = std::filesystem;

std::string escapeCell(std::string text) {
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

std::string renderDocs() {
    const FunctionRegistry& registry = FunctionRegistry::instance();
    const std::vector<std::string>& published = publishedFunctionNames();
    std::set<std::string> published_set(published.begin(), published.end());
    int implemented = 0;
    for (const std::string& name : published) implemented += registry.find(name) ? 1 : 0;

    std::ostringstream out;
    out << "# Built-in functions: which ones the engine implements\n\n"
        << "Generated from the function registry by `tests/cpp/builtins/docs_test.cpp`; do not edit by hand.\n"
        << "Refresh it with `VELMORA_WRITE_DOCS=1 <build>/tests/builtins_test --gtest_filter='BuiltinDocs.*'`.\n"
        << "The conventions the built-ins follow are in `docs/builtins.md`.\n\n"
        << "Implemented: " << implemented << " of the " << published.size() << " published names.\n\n"
        << "| Name | Implemented | Description |\n|---|---|---|\n";
    for (const std::string& name : published) {
        const BuiltinSpec* spec = registry.findSpec(name);
        out << "| `" << escapeCell(name) << "` | " << (spec ? "yes" : "no") << " | "
            << (spec && spec->doc ? escapeCell(spec->doc) : "") << " |\n";
    }
    out << "\n## Registered names outside the published list\n\n"
        << "Aliases, operator keys (symbol + \"_\" + operand count) and engine-only functions.\n\n"
        << "| Name | Description |\n|---|---|\n";
    for (const std::string& name : registry.names()) {
        if (published_set.count(name) || name.find(' ') != std::string::npos) continue;
        const BuiltinSpec* spec = registry.findSpec(name);
        out << "| `" << escapeCell(name) << "` | " << escapeCell(spec && spec->doc ? spec->doc : "") << " |\n";
    }
    return out.str();
}

// The source tree: from VELMORA_SOURCE_DIR, or the first folder up from the working
// directory that holds the engine's headers (test binaries run inside the build tree).
fs::path sourceRoot() {
    if (const char* dir = std::getenv("VELMORA_SOURCE_DIR")) return dir;
    for (fs::path p = fs::current_path(); !p.empty(); p = p.parent_path()) {
        if (fs::exists(p / "engine/include/kva/builtins/registry.h")) return p;
        if (p == p.parent_path()) break;
    }
    return {};
}

TEST(BuiltinDocs, ImplementedListMatchesTheRegistry) {
    const fs::path root = sourceRoot();
    if (root.empty()) GTEST_SKIP() << "source tree not found; set VELMORA_SOURCE_DIR";
    const fs::path file = root / "docs/builtins-implemented.md";
    const std::string expected = renderDocs();
    const char* write = std::getenv("VELMORA_WRITE_DOCS");
    if (write && std::string(write) == "1") {
        std::ofstream(file) << expected;
        return;
    }
    std::ifstream in(file);
    ASSERT_TRUE(in) << file << " is missing; run with VELMORA_WRITE_DOCS=1 to write it";
    std::stringstream actual;
    actual << in.rdbuf();
    if (actual.str() == expected) return;
    // Name the first line that differs, so the cause shows without a diff tool.
    std::istringstream have(actual.str()), want(expected);
    std::string have_line, want_line;
    int line = 0;
    while (true) {
        ++line;
        const bool more_have = static_cast<bool>(std::getline(have, have_line));
        const bool more_want = static_cast<bool>(std::getline(want, want_line));
        if (!more_have && !more_want) break;
        if (have_line != want_line || more_have != more_want) break;
    }
    ADD_FAILURE() << file << " is out of date with the registry; run with VELMORA_WRITE_DOCS=1 to refresh it.\n"
                  << "line " << line << " is:\n  " << have_line << "\nand should be:\n  " << want_line;
}

}  // namespace
}  // namespace kva::test
