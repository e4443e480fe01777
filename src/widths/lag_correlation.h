// Sums of products x[k] * x[k + lag] for every lag below a block size, over a run of samples
// fed block by block: one FFT per block, so the cost grows linearly with the run's length
// (times the log of the block size) and memory stays a few blocks.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

struct LagCorrelation {
    size_t block;                               // samples per block, a power of two
    std::vector<std::complex<double>> spectrum; // accumulated cross-spectra, block + 1 bins
    std::vector<std::complex<float>> previous;  // spectrum of the previous block
    std::vector<std::complex<float>> current;   // spectrum of the newest block
    std::vector<float> samples;                 // the newest block, zero-padded to 2 x block
    bool has_previous;
};

// block must be a power of two of at least 2; lags 0..block-1 are summed.
LagCorrelation lag_correlation_start(size_t block);

// Adds count (at most block) samples as the next block; a short block ends the run.
void lag_correlation_add(LagCorrelation &state, const float *samples, size_t count);

// The sums for lags 0..block-1 over every sample added.
std::vector<double> lag_correlation_finish(LagCorrelation &state);
