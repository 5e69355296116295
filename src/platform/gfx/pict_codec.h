// QuickDraw picture data (PICT): our pictures written as version 2
// opcodes, and pictures read back from versions 1 and 2, with their bitmap
// opcodes (BitsRect, PackBitsRect, DirectBitsRect and their region forms)
// and JPEG images (CompressedQuickTime).  Opcodes we do not draw are
// skipped by the lengths the format gives them.
//
// Picture data begins with its size word and frame; a picture file puts
// 512 header bytes (zeros when we write) in front of it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/font_catalog.h"
#include "platform/gfx/picture.h"

namespace zelk::gfx {

// The picture as PICT version 2 data.  Text longer than 255 characters is
// cut into pieces placed by the catalog's widths.
std::vector<uint8_t> WritePict(const Picture& picture, FontCatalog& fonts = FontCatalog::Shared());

// Reads picture data: 0, or -50 (kParamError) when the data is shorter than
// a picture's size word, frame and version opcode (16 bytes) or has no
// version opcode, -8969 (kCodecBadData) when an opcode runs past the data
// or holds impossible values, -108 when an image in it is too large.
int ReadPict(std::span<const uint8_t> data, Picture& out);

// A picture file: 512 header bytes, then the picture data.  Reading refuses
// a file of 522 bytes or fewer with -36 (kIoError).
std::vector<uint8_t> WritePictFile(const Picture& picture, FontCatalog& fonts = FontCatalog::Shared());
int ReadPictFile(std::span<const uint8_t> data, Picture& out);

// PackBits, as the bitmap opcodes use it (bytes, or 16-bit words when
// `unit` is 2).  Unpack answers false when the data runs out or would
// overflow `size`.
void PackBits(const uint8_t* row, size_t size, std::vector<uint8_t>& out);
bool UnpackBits(const uint8_t* data, size_t available, size_t& used, uint8_t* row, size_t size,
                int unit = 1);

}  // namespace zelk::gfx
