// What the released programs carry, read back with the Windows resource API:
// the version block, the icon and the manifest (visual styles, per-monitor
// DPI awareness, UTF-8), and a size that a download can take.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/win32/wide_text.h"

namespace mivo {
namespace {

// RT_GROUP_ICON, RT_MANIFEST and CREATEPROCESS_MANIFEST_RESOURCE_ID in their wide form.
const LPCWSTR kGroupIcon = MAKEINTRESOURCEW(14);
const LPCWSTR kManifest = MAKEINTRESOURCEW(24);
const LPCWSTR kProcessManifest = MAKEINTRESOURCEW(1);

struct Program {
  const char* name;
  const char* path;  // as the build made it
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the program's name
// instead of the raw bytes of the struct.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

std::vector<Program> Programs() {
  return {{"mivo.exe", MIVO_EXE_PATH}, {"mivo-win.exe", MIVO_WIN_EXE_PATH}};
}

// Each test runs once per program, with a new fixture each time, so the module handle and the
// cached version block are never shared between tests.
class ReleasedProgram : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    path_ = win32::Widen(GetParam().path);
    // Mapped as data only: none of the program's code runs and its imports are not resolved, yet
    // the resource functions accept the handle.
    module_ = LoadLibraryExW(path_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << GetParam().path << ": " << GetLastError();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after the assertion in SetUp has failed, when there is no
    // module to free.
    if (module_) FreeLibrary(module_);
  }

  // Returns a copy of the resource's raw bytes, which outlives the module, or an empty string if
  // any step fails. The length comes from SizeofResource, so zero bytes inside the data are kept.
  std::string Resource(LPCWSTR type, LPCWSTR name) const {
    // FindResourceW takes the name before the type, the reverse of this method's parameters.
    HRSRC found = FindResourceW(module_, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return {};
    return std::string(static_cast<const char*>(bytes), SizeofResource(module_, found));
  }

  // A text of the version block's English (US), UTF-16 table.
  std::string VersionText(const wchar_t* key) const {
    // The first call reads the block from the file by path, not through module_; later calls reuse
    // it.
    if (block_.empty()) {
      DWORD ignored = 0;
      const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
      if (size == 0) return {};
      block_.resize(size);
      if (!GetFileVersionInfoW(path_.c_str(), 0, size, block_.data())) return {};
    }
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    // The value points into block_, so it is not freed and holds only while the block is
    // unchanged.
    if (!VerQueryValueW(block_.data(), query.c_str(), &value, &length) || length == 0) return {};
    return win32::Narrow(static_cast<const wchar_t*>(value));
  }

  std::wstring path_;
  HMODULE module_ = nullptr;
  mutable std::vector<unsigned char> block_;
};

TEST_P(ReleasedProgram, CarriesTheProjectsVersionBlock) {
  EXPECT_EQ(VersionText(L"ProductName"), "mivo");
  EXPECT_EQ(VersionText(L"ProductVersion"), MIVO_VERSION);
  EXPECT_EQ(VersionText(L"FileVersion"), MIVO_VERSION);
  EXPECT_EQ(VersionText(L"OriginalFilename"), GetParam().name);
  EXPECT_NE(VersionText(L"FileDescription").find("Amiga"), std::string::npos)
      << VersionText(L"FileDescription");

  // The numbers Explorer shows: 0.1.0 as 0.1.0.0.
  void* value = nullptr;
  UINT length = 0;
  // Needs block_ already filled by the VersionText calls above. The root query gives the fixed
  // binary part, whose length is in bytes.
  ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each DWORD packs two 16-bit parts: for 0.1.0 the MS word is 0x00000001 and the LS word 0. The
  // fourth part is left out, so MIVO_VERSION has to be three plain numbers.
  const std::string numbers = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwProductVersionLS));
  EXPECT_EQ(numbers, MIVO_VERSION);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_P(ReleasedProgram, CarriesTheIcon) {
  const std::string group = Resource(kGroupIcon, MAKEINTRESOURCEW(1));
  ASSERT_GE(group.size(), 6u);
  // The group starts with three little-endian 16-bit fields, the last being the image count: bytes
  // 04 00 give 4. Going through unsigned char keeps a byte of 0x80 or more from being
  // sign-extended.
  const unsigned count = static_cast<unsigned char>(group[4]) |
                         static_cast<unsigned>(static_cast<unsigned char>(group[5])) << 8;
  EXPECT_GE(count, 4u) << "16, 32, 48 and 256 pixels at least";
  // Loaded without LR_SHARED, so the test owns the icon and must destroy it.
  HICON icon = static_cast<HICON>(
      LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  EXPECT_NE(icon, nullptr);
  if (icon) DestroyIcon(icon);
}

TEST_P(ReleasedProgram, ItsManifestAsksForVisualStylesPerMonitorDpiAndUtf8) {
  const std::string manifest = Resource(kManifest, kProcessManifest);
  ASSERT_FALSE(manifest.empty()) << "no manifest";
  // A plain text search: attribute order, quotes and spacing must match exactly, so reformatting
  // the manifest can fail the test.
  auto has = [&manifest](const std::string& text) {
    return manifest.find(text) != std::string::npos;
  };
  EXPECT_TRUE(has("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
  EXPECT_TRUE(has(">PerMonitorV2, PerMonitor</dpiAwareness>"));
  EXPECT_TRUE(has(">true/pm</dpiAware>"));
  EXPECT_TRUE(has(">UTF-8</activeCodePage>"));
  EXPECT_TRUE(has("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"))
      << "Windows 10 and 11";
  EXPECT_TRUE(has("level=\"asInvoker\""));
}

TEST_P(ReleasedProgram, IsSmallerThanFiveMegabytes) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data));
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. The limit is
  // 5,242,880 bytes, itself excluded.
  const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  EXPECT_LT(size, 5u * 1024 * 1024) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Both, ReleasedProgram, ::testing::ValuesIn(Programs()),
                         [](const auto& program) {
                           // Test name suffixes must be unique and may not hold dots or dashes, so
                           // file names cannot serve. Index 4 follows "mivo": '-' in mivo-win.exe,
                           // '.' in mivo.exe. A third program would need its own suffix.
                           return std::string(program.param.name[4] == '-' ? "Window"
                                                                           : "CommandLine");
                         });

}  // namespace
}  // namespace mivo
