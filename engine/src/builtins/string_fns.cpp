// Text functions: strlen, substr, upper, lower, split, strReplace, concat, trim, ltrim, rtrim,
// startsWith, endsWith, left, right, strpos.
//
// Texts are byte strings (upper and lower change ASCII letters only; positions and lengths
// count bytes). The null text is the empty text, so strlen of a null is 0. A function from
// text to text keeps the input's type (STRING, SYMBOL or BLOB); a scalar gives a scalar.
#include <algorithm>
#include <cctype>

#include "arg_check_internal.h"
#include "families_internal.h"

namespace kva::builtins {

namespace {

// Accepts a non-null scalar, vector or pair whose category is LITERAL, or anything of type VOID,
// which is treated as empty text further on.
void requireText(const char* fn, const Args& args, std::size_t i) {
    if (i < args.size() && !args[i].isNull() && (args[i]->isScalar() || args[i]->isVector() || args[i]->isPair()) &&
        (args[i]->getCategory() == LITERAL || args[i]->getType() == DT_VOID))
        return;
    argumentError(fn, static_cast<int>(i + 1), "a STRING scalar or vector");
}

// VOID input produces STRING output, so a function applied to a VOID value still returns a text
// type.
int textType(const Constant& x) { return x.getType() == DT_VOID ? DT_STRING : x.getType(); }

// Apply f(text) -> std::string to every element, keeping the text type and the form.
template <class F>
ConstantSP mapText(const char* fn, Args& args, F f) {
    // Every result element starts as the empty text. For VOID input the loop is skipped, so each
    // element of the result stays empty.
    requireText(fn, args, 0);
    const Constant& x = *args[0];
    const INDEX n = lengthOf(x);
    std::vector<std::string> out(static_cast<std::size_t>(n));
    if (x.getType() != DT_VOID) {
        forEachBlock<std::string_view>(x, 0, n, [&](const std::string_view* p, INDEX offset, int m) {
            for (int i = 0; i < m; ++i) out[static_cast<std::size_t>(offset + i)] = f(p[i]);
        });
    }
    // A scalar input gives a String scalar in the input's own type, so upper of a SYMBOL stays a
    // SYMBOL.
    if (x.isScalar()) return ConstantSP(new String(out.empty() ? std::string() : out[0], static_cast<DATA_TYPE>(textType(x))));
    VectorSP result = newVector(textType(x), 0, n);
    // A failed append is reported as a usage error naming the function rather than returning a
    // short vector.
    if (n && !result->appendString(out.data(), static_cast<int>(n))) usageError(fn, "failed to build its result.");
    return result;
}

// Apply f(text) -> T for a fixed-width result type.
template <class T, class F>
ConstantSP mapTextTo(const char* fn, Args& args, int type, F f) {
    requireText(fn, args, 0);
    const Constant& x = *args[0];
    const INDEX n = lengthOf(x);
    // VOID input is never read. f is applied to the empty text for each position, so strlen gives
    // 0 and startsWith of an empty prefix gives true.
    VectorSP result = buildFixed<T>(type, n, [&](T* out) {
        if (x.getType() == DT_VOID) {
            for (INDEX i = 0; i < n; ++i) out[i] = f(std::string_view());
            return;
        }
        forEachBlock<std::string_view>(x, 0, n, [&](const std::string_view* p, INDEX offset, int m) {
            for (int i = 0; i < m; ++i) out[offset + i] = f(p[i]);
        });
    });
    // For a scalar input the one-element result is unwrapped with get(0), so the caller gets a
    // scalar back.
    return x.isScalar() ? result->get(0) : ConstantSP(result);
}

// Unlike requireText, only a scalar is accepted here, because patterns, prefixes and the like are
// single texts shared by every element.
std::string textArg(const char* fn, const Args& args, std::size_t i) {
    if (i < args.size() && !args[i].isNull() && args[i]->isScalar() &&
        (args[i]->getCategory() == LITERAL || args[i]->getType() == DT_VOID))
        return args[i]->getString();
    argumentError(fn, static_cast<int>(i + 1), "a STRING scalar");
}

// Negative counts are refused before the cast, so a negative count can never wrap around to a huge
// size_t.
std::size_t countArg(const char* fn, const Args& args, std::size_t i) {
    const long long n = integerArg(fn, args, i);
    if (n < 0) argumentError(fn, static_cast<int>(i + 1), "a non-negative integer");
    return static_cast<std::size_t>(n);
}

// The char is converted to unsigned char first, since std::isspace is undefined for negative
// values other than EOF. The same conversion is used by upper and lower below.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

ConstantSP strlenFn(Heap*, Args& args) {
    return mapTextTo<int>("strlen", args, DT_INT, [](std::string_view t) { return static_cast<int>(t.size()); });
}

ConstantSP upperFn(Heap*, Args& args) {
    return mapText("upper", args, [](std::string_view t) {
        std::string s(t);
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
        return s;
    });
}

ConstantSP lowerFn(Heap*, Args& args) {
    return mapText("lower", args, [](std::string_view t) {
        std::string s(t);
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    });
}

ConstantSP substrFn(Heap*, Args& args) {
    const std::size_t start = countArg("substr", args, 1);
    const bool bounded = !isOmitted(args, 2);
    const std::size_t length = bounded ? countArg("substr", args, 2) : 0;
    return mapText("substr", args, [=](std::string_view t) {
        // Starting past the end gives the empty text, because string_view::substr throws when the
        // start exceeds the size. A length that runs past the end is cut to the end.
        if (start >= t.size()) return std::string();
        return std::string(bounded ? t.substr(start, length) : t.substr(start));
    });
}

ConstantSP leftFn(Heap*, Args& args) {
    const std::size_t n = countArg("left", args, 1);
    return mapText("left", args, [n](std::string_view t) { return std::string(t.substr(0, n)); });
}

ConstantSP rightFn(Heap*, Args& args) {
    const std::size_t n = countArg("right", args, 1);
    return mapText("right", args,
                   [n](std::string_view t) { return std::string(t.substr(t.size() - std::min(n, t.size()))); });
}

template <bool LEFT, bool RIGHT>
ConstantSP trimFn(Heap*, Args& args) {
    static const char* const NAME = LEFT && RIGHT ? "trim" : LEFT ? "ltrim" : "rtrim";
    // Each loop is compiled out by its template flag, so ltrim never touches the end and rtrim
    // never touches the front. All white space is removed, not only blanks.
    return mapText(NAME, args, [](std::string_view t) {
        while (LEFT && !t.empty() && isSpace(t.front())) t.remove_prefix(1);
        while (RIGHT && !t.empty() && isSpace(t.back())) t.remove_suffix(1);
        return std::string(t);
    });
}

ConstantSP strReplaceFn(Heap*, Args& args) {
    const std::string pattern = textArg("strReplace", args, 1);
    const std::string replacement = textArg("strReplace", args, 2);
    // An empty pattern would be found again at the same position forever, because from would never
    // move forward.
    if (pattern.empty()) argumentError("strReplace", 2, "a non-empty pattern");
    return mapText("strReplace", args, [&](std::string_view t) {
        std::string out;
        std::size_t from = 0;
        // Occurrences are found left to right and do not overlap. For example, "aaa" with pattern
        // "aa" and replacement "b" gives "ba".
        for (std::size_t at; (at = t.find(pattern, from)) != std::string_view::npos; from = at + pattern.size()) {
            out.append(t.substr(from, at - from));
            out += replacement;
        }
        out.append(t.substr(from));
        return out;
    });
}

ConstantSP startsWithFn(Heap*, Args& args) {
    const std::string prefix = textArg("startsWith", args, 1);
    return mapTextTo<char>("startsWith", args, DT_BOOL,
                           [&](std::string_view t) -> char { return t.substr(0, prefix.size()) == prefix; });
}

ConstantSP endsWithFn(Heap*, Args& args) {
    const std::string suffix = textArg("endsWith", args, 1);
    return mapTextTo<char>("endsWith", args, DT_BOOL, [&](std::string_view t) -> char {
        // The size test comes first because t.size() - suffix.size() would wrap around for a
        // shorter text.
        return t.size() >= suffix.size() && t.substr(t.size() - suffix.size()) == suffix;
    });
}

ConstantSP strposFn(Heap*, Args& args) {
    const std::string target = textArg("strpos", args, 1);
    return mapTextTo<int>("strpos", args, DT_INT, [&](std::string_view t) {
        const std::size_t at = t.find(target);
        // Positions count bytes from 0. A missing target gives -1.
        return at == std::string_view::npos ? -1 : static_cast<int>(at);
    });
}

std::vector<std::string> splitText(std::string_view t, const std::string& delimiter) {
    std::vector<std::string> parts;
    // Without a delimiter, text is split on runs of white space and empty parts are dropped. For
    // example, "  a b  c " gives ["a","b","c"].
    if (delimiter.empty()) {
        std::size_t i = 0;
        while (i < t.size()) {
            while (i < t.size() && isSpace(t[i])) ++i;
            const std::size_t begin = i;
            while (i < t.size() && !isSpace(t[i])) ++i;
            if (i > begin) parts.emplace_back(t.substr(begin, i - begin));
        }
        return parts;
    }
    // With a delimiter, every part is kept, including empty ones. For example, "a,,b," with ","
    // gives ["a","","b",""].
    std::size_t from = 0;
    for (std::size_t at; (at = t.find(delimiter, from)) != std::string_view::npos; from = at + delimiter.size())
        parts.emplace_back(t.substr(from, at - from));
    parts.emplace_back(t.substr(from));
    return parts;
}

ConstantSP splitFn(Heap*, Args& args) {
    requireText("split", args, 0);
    const std::string delimiter = isOmitted(args, 1) ? std::string() : textArg("split", args, 1);
    const Constant& x = *args[0];
    // Parts are always built as a STRING vector, whatever the text type of X.
    auto toVector = [](const std::vector<std::string>& parts) {
        VectorSP v = newVector(DT_STRING, 0, static_cast<INDEX>(parts.size()));
        if (!parts.empty()) v->appendString(parts.data(), static_cast<int>(parts.size()));
        return v;
    };
    if (x.isScalar()) return toVector(splitText(x.getString(), delimiter));
    // A vector input gives a tuple (DT_ANY) holding one STRING vector for each element, because
    // elements can split into different numbers of parts.
    VectorSP tuple = newVector(DT_ANY, 0, x.size());
    forEachBlock<std::string_view>(x, 0, x.size(), [&](const std::string_view* p, INDEX, int m) {
        for (int i = 0; i < m; ++i) tuple->append(toVector(splitText(p[i], delimiter)));
    });
    return tuple;
}

ConstantSP concatFn(Heap*, Args& args) {
    requireText("concat", args, 0);
    const Constant& x = *args[0];
    if (isOmitted(args, 1)) {
        // One argument: the elements joined into one text.
        std::string joined;
        if (x.getType() != DT_VOID) {
            forEachBlock<std::string_view>(x, 0, lengthOf(x), [&](const std::string_view* p, INDEX, int m) {
                for (int i = 0; i < m; ++i) joined.append(p[i]);
            });
        }
        // The joined text is always a STRING scalar. Joining a VOID value gives the empty text.
        return newString(joined);
    }
    requireText("concat", args, 1);
    const Constant& y = *args[1];
    const bool scalar = x.isScalar() && y.isScalar();
    const INDEX nx = lengthOf(x);
    const INDEX ny = lengthOf(y);
    if (!x.isScalar() && !y.isScalar() && nx != ny) usageError("concat", "needs two vectors of the same length.");
    // A scalar side is repeated against the other side's length. For example, concat("x",
    // ["a","b"]) gives ["xa","xb"].
    const INDEX n = x.isScalar() ? ny : nx;
    auto textAt = [](const Constant& v, INDEX i) {
        // VOID reads as empty text, and a scalar returns the same text at every position.
        return v.getType() == DT_VOID ? std::string() : v.isScalar() ? v.getString() : v.getString(i);
    };
    std::vector<std::string> out(static_cast<std::size_t>(n));
    for (INDEX i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = textAt(x, i) + textAt(y, i);
    // Two scalars give a scalar. Otherwise the result is a STRING vector, whatever the input
    // types.
    if (scalar) return newString(out[0]);
    VectorSP result = newVector(DT_STRING, 0, n);
    if (n) result->appendString(out.data(), static_cast<int>(n));
    return result;
}

constexpr BuiltinSpec STRING_FUNCTIONS[] = {
    {"strlen", strlenFn, 1, 1, BuiltinKind::Scalar, "Length in bytes, as INT; a null text has length 0."},
    {"upper", upperFn, 1, 1, BuiltinKind::Scalar, "ASCII letters in upper case."},
    {"lower", lowerFn, 1, 1, BuiltinKind::Scalar, "ASCII letters in lower case."},
    {"substr", substrFn, 2, 3, BuiltinKind::Scalar, "Bytes from position Y (0-based), Z of them or to the end."},
    {"left", leftFn, 2, 2, BuiltinKind::Scalar, "The first Y bytes."},
    {"right", rightFn, 2, 2, BuiltinKind::Scalar, "The last Y bytes."},
    {"trim", trimFn<true, true>, 1, 1, BuiltinKind::Scalar, "Without leading and trailing white space."},
    {"ltrim", trimFn<true, false>, 1, 1, BuiltinKind::Scalar, "Without leading white space."},
    {"rtrim", trimFn<false, true>, 1, 1, BuiltinKind::Scalar, "Without trailing white space."},
    {"strReplace", strReplaceFn, 3, 3, BuiltinKind::Scalar, "Every occurrence of Y replaced by Z."},
    {"startsWith", startsWithFn, 2, 2, BuiltinKind::Scalar, "BOOL: whether the text starts with Y."},
    {"endsWith", endsWithFn, 2, 2, BuiltinKind::Scalar, "BOOL: whether the text ends with Y."},
    {"strpos", strposFn, 2, 2, BuiltinKind::Scalar, "Position of the first occurrence of Y, or -1."},
    {"split", splitFn, 1, 2, BuiltinKind::Scalar,
     "Parts between occurrences of Y (default: runs of white space); a vector gives a tuple of parts."},
    {"concat", concatFn, 1, 2, BuiltinKind::Scalar,
     "X and Y joined element by element; with one argument, the elements of X joined into one text."},
};

}  // namespace

void registerStringFunctions(FunctionRegistry& registry) {
    registry.addAll(STRING_FUNCTIONS, std::size(STRING_FUNCTIONS));
}

}  // namespace kva::builtins
