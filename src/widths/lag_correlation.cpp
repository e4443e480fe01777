#include "widths/lag_correlation.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

#include <fftw3.h>

#include "render/row_kernels.h"

void FftFree::operator()(float *buffer) const {
    fftwf_free(buffer);
}

static FftBuffer fft_buffer(size_t floats) {
    FftBuffer buffer(fftwf_alloc_real(floats));
    if (!buffer) {
        throw std::bad_alloc();
    }
    std::fill(buffer.get(), buffer.get() + floats, 0.0F);
    return buffer;
}

static fftwf_complex *as_complex(const FftBuffer &buffer) {
    return reinterpret_cast<fftwf_complex *>(buffer.get());
}

// FFTW's planner is not thread-safe, its plans are: plans are made once per size under a
// lock and executed with the new-array interface on buffers from its allocator, which all
// have the alignment the plans were made for.
struct FftPlans {
    fftwf_plan forward;
    fftwf_plan inverse;
};

// The plans made so far, destroyed at exit.
struct PlanCache {
    std::mutex lock;
    std::map<size_t, FftPlans> plans;

    PlanCache() = default;
    PlanCache(const PlanCache &) = delete;
    PlanCache &operator=(const PlanCache &) = delete;
    ~PlanCache() {
        for (const auto &[size, made] : plans) {
            fftwf_destroy_plan(made.forward);
            fftwf_destroy_plan(made.inverse);
        }
        fftwf_cleanup();
    }
};

static FftPlans plans_for(size_t size) {
    static PlanCache cache;
    const std::lock_guard<std::mutex> guard(cache.lock);
    auto found = cache.plans.find(size);
    if (found != cache.plans.end()) {
        return found->second;
    }
    const int n = static_cast<int>(size);
    const FftBuffer real = fft_buffer(size);
    const FftBuffer complex = fft_buffer(size + 2);
    const FftPlans made{
        fftwf_plan_dft_r2c_1d(n, real.get(), as_complex(complex), FFTW_ESTIMATE),
        fftwf_plan_dft_c2r_1d(n, as_complex(complex), real.get(), FFTW_ESTIMATE),
    };
    cache.plans.emplace(size, made);
    return made;
}

LagCorrelation lag_correlation_start(size_t block) {
    return LagCorrelation{block,
                          fft_buffer(2 * (block + 1)),
                          fft_buffer(2 * (block + 1)),
                          fft_buffer(2 * (block + 1)),
                          fft_buffer(2 * block),
                          false};
}

// With blocks zero-padded to twice their size, the products of block i with itself are
// the circular correlation of its spectrum, and those of block i with block i + 1 (which
// starts block samples later) the cross-spectrum shifted by block samples: a factor
// (-1)^k on bin k of a transform of 2 x block points. So bin k gains
// conj(P[k]) * (P[k] + (-1)^k C[k]) for the previous block's spectrum P and the newest C.
__attribute__((always_inline)) inline void accumulate_bin(float *__restrict sum,
                                                          const float *__restrict previous,
                                                          const float *__restrict current,
                                                          float sign) {
    const float pr = previous[0];
    const float pi = previous[1];
    const float sr = pr + sign * current[0];
    const float si = pi + sign * current[1];
    sum[0] += pr * sr + pi * si;
    sum[1] += pr * si - pi * sr;
}

__attribute__((always_inline)) inline void accumulate_bins(LagCorrelation &state) {
    float *__restrict sum = state.spectrum.get();
    const float *__restrict previous = state.previous.get();
    const float *__restrict current = state.current.get();
    // Even and odd bins in pairs, so that the sign is a constant of the loop body.
    for (size_t k = 0; k < state.block; k += 2) {
        accumulate_bin(sum + 2 * k, previous + 2 * k, current + 2 * k, 1.0F);
        accumulate_bin(sum + 2 * k + 2, previous + 2 * k + 2, current + 2 * k + 2, -1.0F);
    }
    accumulate_bin(sum + 2 * state.block, previous + 2 * state.block, current + 2 * state.block,
                   (state.block & 1U) != 0 ? -1.0F : 1.0F);
}

// As costly as the transforms themselves, so built also for AVX2, used when the renderer's
// row loops are: the one choice of instruction set per process.
__attribute__((target("avx2"))) static void accumulate_previous_avx2(LagCorrelation &state) {
    accumulate_bins(state);
}

static void accumulate_previous_plain(LagCorrelation &state) {
    accumulate_bins(state);
}

static void accumulate_previous(LagCorrelation &state) {
    if (active_row_variant() == ROW_VARIANT_AVX2) {
        accumulate_previous_avx2(state);
    } else {
        accumulate_previous_plain(state);
    }
}

void lag_correlation_add(LagCorrelation &state, const float *samples, size_t count) {
    count = std::min(count, state.block);
    float *padded = state.samples.get();
    std::copy(samples, samples + count, padded);
    std::fill(padded + count, padded + 2 * state.block, 0.0F);
    const FftPlans plans = plans_for(2 * state.block);
    fftwf_execute_dft_r2c(plans.forward, padded, as_complex(state.current));
    if (state.has_previous) {
        accumulate_previous(state);
    }
    std::swap(state.previous, state.current);
    state.has_previous = true;
}

std::vector<double> lag_correlation_finish(LagCorrelation &state) {
    std::vector<double> sums(state.block, 0.0);
    if (!state.has_previous) {
        return sums;
    }
    std::fill(state.current.get(), state.current.get() + 2 * (state.block + 1), 0.0F);
    accumulate_previous(state);
    state.has_previous = false;
    const FftPlans plans = plans_for(2 * state.block);
    fftwf_execute_dft_c2r(plans.inverse, as_complex(state.spectrum), state.samples.get());
    const double scale = 1.0 / static_cast<double>(2 * state.block);
    for (size_t lag = 0; lag < state.block; ++lag) {
        sums[lag] = state.samples[lag] * scale;
    }
    return sums;
}
