/*
 * Turns the result of a ROM or ADF check into one line of text and a verdict. CheckImage settles
 * the kind, through GuessKind when the caller gave none, runs CheckRom or CheckAdf and hands the
 * result to RomRow or AdfRow. Those build the row from the patterns in media_texts.h and set the
 * report's good and damaged flags through reference parameters. A digest row follows whatever the
 * verdict was.
 */
#include "media/image_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "media/adf_check.h"
#include "media/digests.h"
#include "media/media_texts.h"
#include "media/rom_check.h"

namespace mivo::media {
namespace {

bool EndsWithNoCase(const std::string& name, const std::string& end) {
  // Without this guard, a name shorter than the ending would put the start iterator before
  // name.begin().
  if (name.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), name.end() - static_cast<long>(end.size()),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

std::string RomRow(const RomCheck& c, bool& good, bool& damaged) {
  good = c.good();
  damaged = !good;
  if (good) {
    return fmt::format(
        texts::kRomGood, c.replacement() ? texts::kRomReplacement : texts::kRomKickstart, c.kib(),
        c.mirrored ? texts::kRomMirrored : "", c.version, c.revision, c.firstLongword, c.checksum);
  }
  std::string reasons;
  auto add = [&reasons](const std::string& reason) {
    if (!reasons.empty()) reasons += "; ";
    reasons += reason;
  };
  // At most one reason is given: with an unknown size the checksum is not mentioned, even if it is
  // wrong too.
  if (!c.sizeKnown) {
    add(fmt::format(texts::kRomSize, c.size));
  } else if (!c.checksumGood) {
    add(fmt::format(texts::kRomChecksum, c.checksum));
  }
  return fmt::format(texts::kRomFailed, reasons, c.version, c.revision);
}

std::string AdfRow(const AdfCheck& c, bool& good, bool& damaged) {
  good = c.good();
  // The boot checksum plays no part here, and a disk that is not DOS is damaged only by its size.
  // Both flags are set before the early returns, so every path fills them.
  damaged = !c.sizeGood || (c.dos && !c.rootGood());
  if (!c.sizeGood) return fmt::format(texts::kAdfFailed, fmt::format(texts::kAdfSize, c.size));
  if (!c.dos) return texts::kNotDos;
  std::string system = c.ffs() ? texts::kFfs : texts::kOfs;
  if (c.international()) system += texts::kInternational;
  if (c.dirCache()) system += texts::kDirCache;
  const std::string type = fmt::format(texts::kDosType, static_cast<unsigned>(c.flags), system);
  const char* boot = c.bootChecksumGood ? texts::kBootGood : texts::kBootBad;
  if (good) return fmt::format(texts::kAdfGood, type, boot, c.volumeName);
  std::string root;
  if (!c.rootPresent) {
    root = texts::kRootMissing;
  } else {
    const std::string typeText =
        c.rootType == kRootType ? "" : fmt::format(texts::kRootTypeBad, c.rootType);
    const std::string secondaryText =
        c.rootSecondaryType == kRootSecondaryType
            ? ""
            : fmt::format(texts::kRootSecondaryBad, c.rootSecondaryType);
    root = fmt::format(texts::kRootBad, typeText, secondaryText,
                       c.rootChecksumGood ? "" : texts::kRootChecksumBad);
  }
  return fmt::format(texts::kAdfFailed, (type + "; " + boot + "; " + root));
}

}  // namespace

ImageKind GuessKind(std::span<const uint8_t> image, const std::string& name) {
  if (image.size() == kAdfBytes) return ImageKind::kAdf;
  if (image.size() == kRom256Bytes || image.size() == kRom512Bytes) return ImageKind::kRom;
  const uint32_t first = LongwordAt(image, 0);
  if (first == kRom256Start || first == kRom512Start) return ImageKind::kRom;
  // A truncated disk image, say 900000 bytes starting with DOS, still counts as an ADF, so its row
  // names the wrong size instead of an unknown kind.
  if (image.size() >= 3 && image[0] == 'D' && image[1] == 'O' && image[2] == 'S') {
    return ImageKind::kAdf;
  }
  if (EndsWithNoCase(name, ".adf")) return ImageKind::kAdf;
  if (EndsWithNoCase(name, ".rom")) return ImageKind::kRom;
  return ImageKind::kUnknown;
}

ImageReport CheckImage(std::span<const uint8_t> image, ImageKind kind, const std::string& name) {
  ImageReport report;
  report.kind = kind == ImageKind::kUnknown ? GuessKind(image, name) : kind;
  switch (report.kind) {
    case ImageKind::kRom:
      report.rows.push_back(RomRow(CheckRom(image), report.good, report.damaged));
      break;
    case ImageKind::kAdf:
      report.rows.push_back(AdfRow(CheckAdf(image), report.good, report.damaged));
      break;
    case ImageKind::kUnknown:
      // Both flags keep their default false: no check ran that could call the image good or
      // damaged.
      report.rows.push_back(fmt::format(texts::kUnknownKind, image.size()));
      break;
  }
  // On Windows, Sha1Hex gives an empty string when bcrypt fails, and the row then ends right after
  // its SHA-1 label.
  report.rows.push_back(fmt::format(texts::kDigests, Crc32Hex(image), Sha1Hex(image)));
  return report;
}

}  // namespace mivo::media
