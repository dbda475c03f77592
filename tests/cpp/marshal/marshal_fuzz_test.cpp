// Fuzzing the unmarshaller with random, mutated, spliced and truncated bytes (built with
// AddressSanitizer and UBSan). A fixed seed keeps every run the same.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "marshal_samples.h"

namespace kva::test {
namespace {

// Number of inputs the main test generates; its thresholds scale from it, so more than 400 must be
// accepted and more than 10000 refused.
constexpr int INPUTS = 20000;

// Encodes a scalar, a 5-element vector, an array vector and a 2-element pair for each element
// type, then a few mixed forms. The fuzzer draws from these bytes, and the prefix test requires
// each one to read back unchanged.
std::vector<std::string> seedEncodings() {
    std::vector<ConstantSP> values;
    for (int type : elementTypes()) {
        values.push_back(sampleScalar(type, 1));
        values.push_back(sampleVector(type, 5));
        values.push_back(sampleArrayVector(type));
        values.push_back(ConstantSP(new Pair(sampleVector(type, 2))));
    }
    values.push_back(sampleScalar(DT_DURATION, 0));
    values.push_back(Expression::void_);
    values.push_back(ConstantSP(Util::createVector(DT_VOID, 3)));
    // From the next line on, values owns the matrix. Its labels are set afterwards through the raw
    // pointer, and they still count because nothing is marshalled until the loop at the end.
    auto* matrix = new Matrix(sampleVector(DT_INT, 6), 3, 2);
    values.push_back(ConstantSP(matrix));
    matrix->setRowLabel(sampleVector(DT_STRING, 2));
    matrix->setColumnLabel(sampleVector(DT_SYMBOL, 3));
    ConstantSP set(Util::createSet(DT_STRING, SymbolBaseSP(), 3, 0));
    static_cast<Set*>(set.get())->append(sampleVector(DT_STRING, 3));
    values.push_back(set);
    ConstantSP dict(Util::createDictionary(DT_INT, SymbolBaseSP(), DT_ANY, SymbolBaseSP(), true));
    dict->set(sampleVector(DT_INT, 2), anyVector({sampleScalar(DT_DATE, 0), sampleVector(DT_BLOB, 2)}));
    values.push_back(dict);
    values.push_back(sampleTable(3));
    values.push_back(anyVector({sampleScalar(DT_INT, 0), anyVector({sampleVector(DT_SYMBOL, 3), sampleTable(2)})}));
    std::vector<std::string> seeds;
    for (const ConstantSP& v : values) seeds.push_back(marshalToString(v));
    return seeds;
}

class Fuzzer {
public:
    // A fixed seed makes the mt19937 sequence, and so every generated input, the same on each run.
    explicit Fuzzer(std::uint32_t seed) : rng_(seed), seeds_(seedEncodings()) {}

    std::string next() {
        // The odds for each input are 1/5 random bytes, 2/5 a mutated seed (cases 1 and 2), 1/5 a
        // truncated seed and 1/5 a splice of two seeds.
        switch (pick(5)) {
            case 0: return randomBytes();
            case 1:
            case 2: return mutate(seed());
            case 3: {
                std::string s = seed();
                // pick(size + 1) ranges over 0..size, so the prefix may be empty or the whole
                // seed.
                return s.substr(0, pick(s.size() + 1));
            }
            default: {
                std::string a = seed();
                std::string b = seed();
                // Joins the head of one seed to the tail of another. For example, a of 10 bytes
                // cut at 4 and b of 8 bytes cut at 6 give 4 + 2 = 6 bytes.
                return a.substr(0, pick(a.size() + 1)) + b.substr(pick(b.size() + 1));
            }
        }
    }

    // Uniform in [0, n - 1]; n == 0 returns 0 because the distribution needs min <= max. It is
    // public because the test also draws chunk sizes from it.
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

private:
    const std::string& seed() { return seeds_[pick(seeds_.size())]; }

    std::string randomBytes() {
        std::string s(pick(48), '\0');
        for (char& c : s) c = static_cast<char>(pick(256));
        if (s.size() >= 2 && pick(2) == 0) {
            // A plausible flag, so the bodies behind it get exercised.
            s[0] = static_cast<char>(pick(2) ? pick(70) : pick(256));
            // The flag is a little-endian 16-bit value, so s[0] is its low byte (the type) and
            // s[1] its high byte (the form).
            s[1] = static_cast<char>(pick(13));
        }
        return s;
    }

    std::string mutate(std::string s) {
        static const int interesting[] = {0, 1, -1, 2, 64, 255, 0x10000, INT_MAX, INT_MIN, 1 << 20, 38, 39};
        for (std::size_t edits = 1 + pick(4); edits > 0; --edits) {
            // Erasing can empty the string; one zero byte keeps pick(s.size()) a valid index.
            if (s.empty()) s.push_back('\0');
            const std::size_t at = pick(s.size());
            switch (pick(6)) {
                case 0: s[at] = static_cast<char>(s[at] ^ (1 << pick(8))); break;
                case 1: s[at] = static_cast<char>(pick(256)); break;
                case 2: {
                    int v = interesting[pick(sizeof(interesting) / sizeof(int))];
                    // Clipped to the bytes left so memcpy stays inside the string: with size 6 and
                    // at 4, only the first 2 bytes of v are copied.
                    std::size_t n = std::min<std::size_t>(4, s.size() - at);
                    std::memcpy(&s[at], &v, n);
                    break;
                }
                case 3: s.insert(at, std::string(1 + pick(8), static_cast<char>(pick(256)))); break;
                // std::string::erase clamps the count to the bytes left after at, so this can
                // empty the string.
                case 4: s.erase(at, 1 + pick(8)); break;
                default: {
                    // Duplicates up to 16 bytes from at to a random position, clipped at the end
                    // of the string.
                    std::size_t len = std::min(s.size() - at, 1 + pick(16));
                    s.insert(pick(s.size()), s.substr(at, len));
                }
            }
        }
        return s;
    }

    std::mt19937 rng_;
    std::vector<std::string> seeds_;
};

// Outcome counts for one reading path; each probe adds to exactly one field.
struct Tally {
    int accepted = 0;
    int refused = 0;
};

/// A value read back must write and read again to the same bytes.
void checkAccepted(const ConstantSP& value) {
    const std::string again = marshalToString(value);
    // Compares the second encoding with the first, not with the fuzzed input, which may encode the
    // same value differently. A fatal failure here only returns from this function.
    ASSERT_EQ(marshalToString(unmarshalFromBytes(again)), again);
}

void probeMemory(const std::string& bytes, Tally& tally) {
    ConstantSP value;
    try {
        // Only MarshalException counts as a refusal; any other exception escapes and fails the
        // test.
        value = unmarshalFromBytes(bytes);
    } catch (const MarshalException&) {
        ++tally.refused;
        return;
    }
    ++tally.accepted;
    checkAccepted(value);
}

void probeChunked(const std::string& bytes, std::size_t chunk, Tally& tally) {
    std::size_t offset = 0;
    FunctionInputStream in(
        [&](char* buf, std::size_t len) {
            // Hands out at most chunk bytes per call and 0 once every byte has been delivered.
            std::size_t n = std::min({len, chunk, bytes.size() - offset});
            std::memcpy(buf, bytes.data() + offset, n);
            offset += n;
            return n;
        },
        32);
    ConstantSP value;
    try {
        value = unmarshalConstant(in);
    } catch (const MarshalException&) {
        ++tally.refused;
        return;
    }
    ++tally.accepted;
    checkAccepted(value);
}

TEST(MarshalFuzz, HostileBytesAreRefusedOrReadSoundly) {
    Fuzzer fuzzer(20240611);
    Tally memory;
    Tally chunked;
    for (int i = 0; i < INPUTS; ++i) {
        const std::string bytes = fuzzer.next();
        SCOPED_TRACE(hexText(bytes));
        probeMemory(bytes, memory);
        // Every eighth input, 2500 in all, is also read through chunks of 1 to 17 bytes.
        if (i % 8 == 0) probeChunked(bytes, 1 + fuzzer.pick(17), chunked);
        // ASSERT_EQ inside checkAccepted cannot stop this loop itself, so the loop checks for a
        // fatal failure after each input.
        if (HasFatalFailure()) return;
    }
    RecordProperty("accepted", memory.accepted);
    RecordProperty("accepted_chunked", chunked.accepted);
    // Every input must land in exactly one of the two tallies.
    EXPECT_EQ(memory.accepted + memory.refused, INPUTS);
    // The mutations must reach past the first checks often enough to mean something.
    EXPECT_GT(memory.accepted, INPUTS / 50);
    EXPECT_GT(memory.refused, INPUTS / 2);
}

TEST(MarshalFuzz, EveryPrefixOfEverySeedIsRefused) {
    for (const std::string& seed : seedEncodings()) {
        // Covers every proper prefix, the empty one included.
        for (std::size_t n = 0; n < seed.size(); ++n)
            ASSERT_THROW(unmarshalFromBytes(std::string_view(seed.data(), n)), MarshalException) << hexText(seed);
        // The whole seed must read back and re-encode to identical bytes.
        ConstantSP value = unmarshalFromBytes(seed);
        EXPECT_EQ(marshalToString(value), seed);
    }
}

}  // namespace
}  // namespace kva::test
