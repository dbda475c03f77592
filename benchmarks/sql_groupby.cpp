// SQL grouping speed: group-by sum and per-group moving average against plain C++ loops.
//
// Data: n rows (10M by default, or the first argument), an INT key taking 1,000 values in
// random order and DOUBLE values, generated deterministically.
// (a) `select sum(v) from t group by k` against one pass summing into an array indexed by
//     key (keys sorted, as the query gives them).
// (b) `select mavg(v, 20) from t context by k` against a stable counting sort by key and one
//     20-row sliding window per group (rows come out group after group, as the query gives
//     them).
// Each figure is the best of 3 runs; the results are checked against each other. The
// comparison with pandas and DuckDB on the same data goes into a Python benchmark once
// numpy conversion is available.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kva/container/basic_table.h"
#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "kva/runtime/session.h"
#include "kva/vector/vector.h"

using namespace kva;

namespace {

constexpr int GROUPS = 1000;
constexpr int WINDOW = 20;

double bestSeconds(int runs, const std::function<void()>& body) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        body();
        auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(stop - start).count());
    }
    return best;
}

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The table's columns as plain arrays, for the reference loops.
struct Data {
    std::vector<int> k;
    std::vector<double> v;
};

Data makeData(INDEX n) {
    Data d;
    d.k.resize(static_cast<std::size_t>(n));
    d.v.resize(static_cast<std::size_t>(n));
    std::uint64_t state = 20260101;
    for (INDEX i = 0; i < n; ++i) {
        d.k[static_cast<std::size_t>(i)] = static_cast<int>(splitmix(state) % GROUPS);
        d.v[static_cast<std::size_t>(i)] = static_cast<double>(splitmix(state) >> 11) * 0x1.0p-53 * 100.0;
    }
    return d;
}

template <class T>
VectorSP vectorOf(DATA_TYPE type, const std::vector<T>& values) {
    const auto n = static_cast<INDEX>(values.size());
    VectorSP v(Util::createVector(type, n, n));
    std::copy(values.begin(), values.end(), static_cast<T*>(v->getDataArray()));
    v->writeNullFlag(false);
    return v;
}

// Group-by sum: keys are known to lie in [0, GROUPS), so an array serves as the table.
void referenceSum(const Data& d, std::vector<int>& keys, std::vector<double>& sums) {
    std::vector<double> total(GROUPS, 0.0);
    std::vector<char> seen(GROUPS, 0);
    const std::size_t n = d.k.size();
    for (std::size_t i = 0; i < n; ++i) {
        total[static_cast<std::size_t>(d.k[i])] += d.v[i];
        seen[static_cast<std::size_t>(d.k[i])] = 1;
    }
    keys.clear();
    sums.clear();
    for (int g = 0; g < GROUPS; ++g) {
        if (!seen[static_cast<std::size_t>(g)]) continue;
        keys.push_back(g);
        sums.push_back(total[static_cast<std::size_t>(g)]);
    }
}

// Per-group moving average: stable counting sort by key, then one window per group.
void referenceMavg(const Data& d, std::vector<double>& out) {
    const std::size_t n = d.k.size();
    std::vector<std::size_t> start(GROUPS + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++start[static_cast<std::size_t>(d.k[i]) + 1];
    for (int g = 0; g < GROUPS; ++g) start[static_cast<std::size_t>(g) + 1] += start[static_cast<std::size_t>(g)];
    std::vector<double> sorted(n);
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) sorted[next[static_cast<std::size_t>(d.k[i])]++] = d.v[i];
    out.resize(n);
    for (int g = 0; g < GROUPS; ++g) {
        const std::size_t begin = start[static_cast<std::size_t>(g)];
        const std::size_t end = start[static_cast<std::size_t>(g) + 1];
        double sum = 0;
        for (std::size_t i = begin; i < end; ++i) {
            sum += sorted[i];
            if (i >= begin + WINDOW) sum -= sorted[i - WINDOW];
            out[i] = i + 1 >= begin + WINDOW ? sum / WINDOW : std::nan("");
        }
    }
}

// Largest difference between two double vectors, nulls (ours) matching NaN (the loop's).
double largestDifference(const ConstantSP& ours, const std::vector<double>& reference) {
    if (ours->size() != static_cast<INDEX>(reference.size())) return HUGE_VAL;
    double worst = 0;
    const INDEX n = ours->size();
    std::vector<double> buf(4096);
    for (INDEX start = 0; start < n; start += 4096) {
        const int len = static_cast<int>(std::min<INDEX>(4096, n - start));
        const double* p = ours->getDoubleConst(start, len, buf.data());
        for (int i = 0; i < len; ++i) {
            const double r = reference[static_cast<std::size_t>(start + i)];
            const bool ours_null = p[i] == -1.7976931348623157e308 || std::isnan(p[i]);
            if (ours_null != std::isnan(r)) return HUGE_VAL;
            if (!ours_null) worst = std::max(worst, std::fabs(p[i] - r) / std::max(1.0, std::fabs(r)));
        }
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    const INDEX n = argc > 1 ? static_cast<INDEX>(std::atoll(argv[1])) : 10'000'000;
    KelvadbLib::initializeRuntime(0, nullptr);
    SessionSP session = KelvadbLib::createSession();

    const Data data = makeData(n);
    ConstantSP table(new BasicTable({"k", "v"}, {vectorOf(DT_INT, data.k), vectorOf(DT_DOUBLE, data.v)}));
    session->setVariable("t", table);
    std::printf("%d rows, %d groups\n", n, GROUPS);

    // (a) Group-by sum.
    std::vector<int> ref_keys;
    std::vector<double> ref_sums;
    ConstantSP sum_result;
    const double ref_sum_seconds = bestSeconds(3, [&] { referenceSum(data, ref_keys, ref_sums); });
    const double sum_seconds = bestSeconds(3, [&] {
        sum_result = KelvadbLib::execute(session, std::string("select sum(v) from t group by k"));
    });
    const auto& sum_table = static_cast<const Table&>(*sum_result);
    bool keys_match = sum_table.getColumn(0)->size() == static_cast<INDEX>(ref_keys.size());
    for (std::size_t g = 0; keys_match && g < ref_keys.size(); ++g) {
        keys_match = sum_table.getColumn(0)->getInt(static_cast<INDEX>(g)) == ref_keys[g];
    }
    const double sum_difference = keys_match ? largestDifference(sum_table.getColumn(1), ref_sums) : HUGE_VAL;
    std::printf("select sum(v) from t group by k\n");
    std::printf("  C++ array by key      %8.2f ms\n", ref_sum_seconds * 1e3);
    std::printf("  execute               %8.2f ms   (%zu groups, largest relative difference %.1e)\n",
                sum_seconds * 1e3, ref_keys.size(), sum_difference);
    std::printf("  ratio execute / C++   %8.2fx\n", sum_seconds / ref_sum_seconds);

    // (b) Per-group moving average.
    std::vector<double> ref_mavg;
    ConstantSP mavg_result;
    const double ref_mavg_seconds = bestSeconds(3, [&] { referenceMavg(data, ref_mavg); });
    const double mavg_seconds = bestSeconds(3, [&] {
        mavg_result = KelvadbLib::execute(session, std::string("select mavg(v, 20) from t context by k"));
    });
    const double mavg_difference =
        largestDifference(static_cast<const Table&>(*mavg_result).getColumn(0), ref_mavg);
    std::printf("select mavg(v, 20) from t context by k\n");
    std::printf("  C++ sort + window     %8.2f ms\n", ref_mavg_seconds * 1e3);
    std::printf("  execute               %8.2f ms   (largest relative difference %.1e)\n", mavg_seconds * 1e3,
                mavg_difference);
    std::printf("  ratio execute / C++   %8.2fx\n", mavg_seconds / ref_mavg_seconds);

    // The window function alone over the whole column, for scale.
    session->setVariable("vs", table->getColumn(1));
    const double plain_mavg_seconds = bestSeconds(3, [&] { KelvadbLib::execute(session, std::string("mavg(vs, 20)")); });
    std::printf("  mavg(v, 20), no groups %7.2f ms\n", plain_mavg_seconds * 1e3);
    const double arrange_seconds =
        bestSeconds(3, [&] { KelvadbLib::execute(session, std::string("select v from t context by k")); });
    std::printf("  select v ... context by k (grouping and arranging alone) %7.2f ms\n", arrange_seconds * 1e3);

    KelvadbLib::finalizeRuntime();
    return 0;
}
