// The help screen, the prompt line, the info block and the zoom line.
#pragma once

#include <cstdint>

#include "app/status.h"

extern const char HELP_TEXT[];
constexpr uint16_t HELP_TEXT_LENGTH = 1474;

// entry_text is the caller's consistent copy of the typed prompt text (at most 63
// characters, terminated); it is read only in the two prompt modes.
Status draw_overlay(uint32_t *buffer, uint32_t xres, uint32_t yres, uint16_t depth, uint32_t offset,
                    uint32_t width, uint16_t format, uint32_t zoom, int32_t mode,
                    uint8_t info_hidden, uint8_t hex_display, const char *entry_text);
