// Small helpers shared by the benchmark programs: a monotonic clock, order
// statistics and command-line options.
#ifndef ORVEL_TOOLS_BENCH_UTIL_H
#define ORVEL_TOOLS_BENCH_UTIL_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <winsock2.h>  // before windows.h
#include <windows.h>
#else
#include <time.h>
#endif

namespace bench {

// Monotonic time in microseconds.
inline double NowUs() {
#if defined(_WIN32)
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1e6 / static_cast<double>(freq.QuadPart);
#else
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
#endif
}

// The q-quantile (0..1) by linear interpolation; 0 for no values.
inline double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    double pos = q * static_cast<double>(v.size() - 1);
    size_t i = static_cast<size_t>(pos);
    if (i + 1 >= v.size()) return v.back();
    double f = pos - static_cast<double>(i);
    return v[i] * (1 - f) + v[i + 1] * f;
}
inline double Median(const std::vector<double>& v) { return Quantile(v, 0.5); }

// Element-wise a[i] / b[i].
inline std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0) r.push_back(a[i] / b[i]);
    return r;
}

// --name value options; flags without a value read as "1".
class Options {
  public:
    Options(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            if (strncmp(argv[i], "--", 2) != 0) continue;
            std::string key = argv[i] + 2;
            std::string value = "1";
            if (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0) value = argv[++i];
            keys_.push_back(key);
            values_.push_back(value);
        }
    }
    bool Has(const char* key) const { return Find(key) != nullptr; }
    std::string Get(const char* key, const char* fallback = "") const {
        const std::string* v = Find(key);
        return v ? *v : fallback;
    }
    double Number(const char* key, double fallback) const {
        const std::string* v = Find(key);
        return v ? atof(v->c_str()) : fallback;
    }

  private:
    const std::string* Find(const char* key) const {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == key) return &values_[i];
        return nullptr;
    }
    std::vector<std::string> keys_;
    std::vector<std::string> values_;
};

// A number with a decimal point whatever the C locale says: the component
// sets the run-time locale, which on Windows the whole process shares.
inline std::string Num(double v, int decimals) {
    std::string out = v < 0 ? "-" : "";
    if (v < 0) v = -v;
    double scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    unsigned long long n = static_cast<unsigned long long>(v * scale + 0.5);
    unsigned long long whole = n / static_cast<unsigned long long>(scale);
    unsigned long long frac = n % static_cast<unsigned long long>(scale);
    out += std::to_string(whole);
    if (decimals > 0) {
        std::string f = std::to_string(frac);
        out += "." + std::string(static_cast<size_t>(decimals) - f.size(), '0') + f;
    }
    return out;
}

[[noreturn]] inline void Die(const char* what) {
    fprintf(stderr, "bench: %s\n", what);
    fflush(stderr);
    exit(1);
}

}  // namespace bench

#endif
