// Types fuzzed keys at a width or offset prompt through number_entry_key and checks after
// every key that the entry line, the mode, the width, the offset and the pending redraws
// are exactly those of the plain model built on strtoll.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/view_state.h"
#include "input/key_codes.h"
#include "input/number_entry.h"
#include "input/number_entry_reference.h"

namespace {

constexpr size_t HEADER_SIZE = 9;

uint32_t read_u32(const uint8_t *bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void check(bool holds) {
    if (!holds)
        std::abort();
}

void check_same(const EntryLine &line, int32_t mode, uint32_t width, uint32_t offset,
                const ReferencePrompt &prompt) {
    check(line.entry_len == prompt.line.size());
    check(std::strlen(line.entry_text) == prompt.line.size());
    check(std::memcmp(line.entry_text, prompt.line.data(), prompt.line.size()) == 0);
    check(mode == prompt.mode);
    check(width == prompt.width);
    check(offset == prompt.offset);
}

} // namespace

// Header: the prompt (width or offset by the low bit), the width and the offset before;
// then one key code per byte. A closed prompt is opened again with the same kind, so a
// run can apply several numbers in turn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEADER_SIZE)
        return 0;
    const int32_t prompt_mode = (data[0] & 1) != 0 ? MODE_OFFSET : MODE_WIDTH;
    ReferencePrompt prompt{"", prompt_mode, read_u32(data + 1), read_u32(data + 5)};
    EntryLine line{};
    int32_t mode = prompt_mode;
    uint32_t width = prompt.width;
    uint32_t offset = prompt.offset;
    uint8_t redraw = 0;
    for (size_t i = HEADER_SIZE; i < size; ++i) {
        if (mode == MODE_VIEW)
            mode = prompt.mode = prompt_mode;
        const uint8_t redraw_before = redraw;
        number_entry_key(data[i], line, mode, redraw, width, offset);
        reference_key(prompt, data[i]);
        check_same(line, mode, width, offset, prompt);
        check(redraw == (redraw_before < UINT8_MAX ? redraw_before + 1 : UINT8_MAX));
    }
    return 0;
}
