// Runs a check once for each instruction-set variant that this processor supports.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "render/row_kernels.h"

// Runs `check` once for each instruction-set variant of the row loops that this processor
// supports, forcing it, and leaves the best one chosen afterwards.
template <typename Check> void for_each_row_variant(Check check) {
    const RowVariant best = active_row_variant();
    for (uint8_t v = 0; v < ROW_VARIANT_COUNT && !testing::Test::HasFatalFailure(); ++v) {
        const RowVariant variant = static_cast<RowVariant>(v);
        if (row_variant_supported(variant)) {
            SCOPED_TRACE(row_variant_name(variant));
            force_row_variant(variant);
            check();
        }
    }
    force_row_variant(best);
}
