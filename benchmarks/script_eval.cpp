// Script evaluator speed: fused sum(x * y) against a plain C++ loop, and a scalar loop.
//
// (a) For 10M doubles, `sum(x * y)` run through KelvadbLib::execute against one fused C++
//     loop over the same buffers; also `t = x * y; sum(t)`, which builds the product, to show
//     what fusion saves. Goal: execute within 1.2x of the C++ loop.
// (b) `s = 0; for (i in 0..999999) { s += i }` and the C-style loop, in loop-body
//     statements per second. Goal: at least 10M/s.
//
// Each figure is the best of several runs; data is generated, deterministic and touched
// before timing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "kva/runtime/session.h"
#include "kva/vector/vector.h"

using namespace kva;

namespace {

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

VectorSP makeDoubles(INDEX n, int multiplier) {
    VectorSP v(Util::createVector(DT_DOUBLE, n, n));
    auto* data = static_cast<double*>(v->getDataArray());
    for (INDEX i = 0; i < n; ++i) data[i] = static_cast<double>((static_cast<long long>(i) * multiplier) % 1000) * 0.001;
    v->writeNullFlag(false);
    return v;
}

}  // namespace

int main() {
    KelvadbLib::initializeRuntime(0, nullptr);
    SessionSP session = KelvadbLib::createSession();

    // (a) Fused reduction.
    const INDEX n = 10'000'000;
    VectorSP x = makeDoubles(n, 1);
    VectorSP y = makeDoubles(n, 7);
    session->setVariable("x", x);
    session->setVariable("y", y);
    const double* xd = static_cast<const double*>(x->getDataArray());
    const double* yd = static_cast<const double*>(y->getDataArray());

    // Rounds alternate the two, so a busy moment on the machine does not favour either.
    double loop_result = 0;
    double script_result = 0;
    double loop_seconds = 1e30;
    double script_seconds = 1e30;
    for (int round = 0; round < 9; ++round) {
        loop_seconds = std::min(loop_seconds, bestSeconds(1, [&] {
            double sum = 0;
            for (INDEX i = 0; i < n; ++i) sum += xd[i] * yd[i];
            loop_result = sum;
        }));
        script_seconds = std::min(script_seconds, bestSeconds(1, [&] {
            script_result = KelvadbLib::execute(session, std::string("sum(x * y)"))->getDouble();
        }));
    }
    const double unfused_seconds = bestSeconds(3, [&] {
        KelvadbLib::execute(session, std::string("t = x * y; sum(t)"));
    });
    std::printf("sum(x * y), %d doubles\n", n);
    std::printf("  C++ fused loop        %8.2f ms   (result %.6f)\n", loop_seconds * 1e3, loop_result);
    std::printf("  execute(\"sum(x * y)\") %8.2f ms   (result %.6f)\n", script_seconds * 1e3, script_result);
    std::printf("  t = x * y; sum(t)     %8.2f ms\n", unfused_seconds * 1e3);
    std::printf("  ratio execute / loop  %8.2fx   (goal <= 1.2x)\n", script_seconds / loop_seconds);

    // (b) Scalar loops.
    const double iterations = 1'000'000;
    const double for_in = bestSeconds(5, [&] {
        KelvadbLib::execute(session, std::string("s = 0; for (i in 0..999999) { s += i }"));
    });
    const double c_style = bestSeconds(5, [&] {
        KelvadbLib::execute(session, std::string("s = 0; for (i = 0; i < 1000000; i += 1) { s += i }"));
    });
    const double in_function = bestSeconds(5, [&] {
        KelvadbLib::execute(session, std::string("def loopSum(n) { s = 0; for (i in 0..(n - 1)) { s += i }; return s }\n"
                                                 "loopSum(1000000)"));
    });
    std::printf("scalar loop, 1M iterations of s += i\n");
    std::printf("  for (i in 0..999999)          %8.2f ms   %6.1f M statements/s   (goal >= 10)\n", for_in * 1e3,
                iterations / for_in / 1e6);
    std::printf("  for (i = 0; i < n; i += 1)    %8.2f ms   %6.1f M iterations/s\n", c_style * 1e3,
                iterations / c_style / 1e6);
    std::printf("  the same inside a function    %8.2f ms   %6.1f M statements/s\n", in_function * 1e3,
                iterations / in_function / 1e6);

    KelvadbLib::finalizeRuntime();
    return 0;
}
