#include "widths/lag_correlation.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <fftw3.h>

// FFTW's planner is not thread-safe, its plans are: plans are made once per size under a
// lock and executed with the new-array interface on buffers of the same alignment.
struct FftPlans {
    fftwf_plan forward;
    fftwf_plan inverse;
};

static FftPlans plans_for(size_t size) {
    static std::mutex lock;
    static std::map<size_t, FftPlans> plans;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = plans.find(size);
    if (found != plans.end()) {
        return found->second;
    }
    const int n = static_cast<int>(size);
    auto *real = fftwf_alloc_real(size);
    auto *complex = fftwf_alloc_complex(size / 2 + 1);
    const FftPlans made{
        fftwf_plan_dft_r2c_1d(n, real, complex, FFTW_ESTIMATE | FFTW_UNALIGNED),
        fftwf_plan_dft_c2r_1d(n, complex, real, FFTW_ESTIMATE | FFTW_UNALIGNED),
    };
    fftwf_free(real);
    fftwf_free(complex);
    plans.emplace(size, made);
    return made;
}

LagCorrelation lag_correlation_start(size_t block) {
    LagCorrelation state;
    state.block = block;
    state.spectrum.assign(block + 1, {0.0, 0.0});
    state.previous.assign(block + 1, {0.0F, 0.0F});
    state.current.assign(block + 1, {0.0F, 0.0F});
    state.samples.assign(2 * block, 0.0F);
    state.has_previous = false;
    return state;
}

static fftwf_complex *as_fftw(std::complex<float> *values) {
    return reinterpret_cast<fftwf_complex *>(values);
}

// With blocks zero-padded to twice their size, the products of block i with itself are
// the circular correlation of its spectrum, and those of block i with block i + 1 (which
// starts block samples later) the cross-spectrum shifted by block samples: a factor
// (-1)^k on bin k of a transform of 2 x block points.
static void accumulate_previous(LagCorrelation &state) {
    for (size_t k = 0; k <= state.block; ++k) {
        const std::complex<float> next = (k & 1) != 0 ? -state.current[k] : state.current[k];
        const std::complex<float> sum = state.previous[k] + next;
        const std::complex<float> product = std::conj(state.previous[k]) * sum;
        state.spectrum[k] += std::complex<double>(product.real(), product.imag());
    }
}

void lag_correlation_add(LagCorrelation &state, const float *samples, size_t count) {
    count = std::min(count, state.block);
    std::copy(samples, samples + count, state.samples.begin());
    std::fill(state.samples.begin() + static_cast<std::ptrdiff_t>(count), state.samples.end(),
              0.0F);
    const FftPlans plans = plans_for(2 * state.block);
    fftwf_execute_dft_r2c(plans.forward, state.samples.data(), as_fftw(state.current.data()));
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
    std::fill(state.current.begin(), state.current.end(), std::complex<float>(0.0F, 0.0F));
    accumulate_previous(state);
    state.has_previous = false;
    std::vector<std::complex<float>> spectrum(state.block + 1);
    for (size_t k = 0; k <= state.block; ++k) {
        spectrum[k] = std::complex<float>(static_cast<float>(state.spectrum[k].real()),
                                          static_cast<float>(state.spectrum[k].imag()));
    }
    const FftPlans plans = plans_for(2 * state.block);
    fftwf_execute_dft_c2r(plans.inverse, as_fftw(spectrum.data()), state.samples.data());
    const double scale = 1.0 / static_cast<double>(2 * state.block);
    for (size_t lag = 0; lag < state.block; ++lag) {
        sums[lag] = state.samples[lag] * scale;
    }
    return sums;
}
