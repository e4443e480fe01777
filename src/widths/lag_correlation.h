// Sums of products x[k] * x[k + lag] for every lag below a block size, over a run of samples
// fed block by block: one FFT per block, so the cost grows linearly with the run's length
// (times the log of the block size) and memory stays a few blocks.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Buffers from FFTW's allocator, aligned for its fastest transforms.
struct FftFree {
    void operator()(float *buffer) const;
};
using FftBuffer = std::unique_ptr<float[], FftFree>;

struct LagCorrelation {
    size_t block;       // samples per block, a power of two
    FftBuffer spectrum; // accumulated cross-spectra, block + 1 complex bins (re, im)
    FftBuffer previous; // spectrum of the previous block
    FftBuffer current;  // spectrum of the newest block
    FftBuffer samples;  // the newest block, zero-padded to 2 x block
    bool has_previous;
};

// block must be a power of two of at least 2; lags 0..block-1 are summed. Throws
// std::bad_alloc when the buffers cannot be had.
LagCorrelation lag_correlation_start(size_t block);

// Adds count (at most block) samples as the next block; a short block ends the run.
void lag_correlation_add(LagCorrelation &state, const float *samples, size_t count);

// The sums for lags 0..block-1 over every sample added.
std::vector<double> lag_correlation_finish(LagCorrelation &state);
