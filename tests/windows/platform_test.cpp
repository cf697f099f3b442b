// The Windows halves of the platform seam, with stand-ins for the system's
// functions where a real call could not be watched.
#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "configuration.h"
#include "platform/windows.h"
#include "window_shell/windows_text.h"

namespace lumaro::platform {
namespace {

using window_shell::to_utf16z;
using window_shell::to_utf8;

struct AttributeCall {
  HWND window;
  DWORD attribute;
  DWORD value;
  DWORD size;
  bool operator==(const AttributeCall&) const = default;
};

// The setter is a plain function pointer, as DwmSetWindowAttribute is.
std::vector<AttributeCall> recorded;

HRESULT WINAPI record_attribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  recorded.push_back({window, attribute, *static_cast<const DWORD*>(value), size});
  // Refused, as a system before Windows 11 refuses the colours: the next
  // attribute must still be set.
  return attribute == 20 ? S_OK : E_INVALIDARG;
}

TEST(WindowsTitleBar, SetsTheFourAttributesInOrderWhateverTheyAnswer) {
  recorded.clear();
  const HWND window = reinterpret_cast<HWND>(0x1234);
  constexpr window_shell::Rgba kWhite{0xff, 0xff, 0xff, 0xff};
  set_title_bar_attributes(window, {kBrandColour, kWhite, kBrandColour}, record_attribute);
  const std::vector<AttributeCall> expected{
      {window, 20, 1, 4},           // dark title bar
      {window, 35, 0x00061F02, 4},  // caption #021F06
      {window, 34, 0x00061F02, 4},  // border
      {window, 36, 0x00FFFFFF, 4},  // caption text white
  };
  EXPECT_EQ(recorded, expected);
}

TEST(WindowsTitleBar, ColoursAreColorrefsWithoutAlpha) {
  EXPECT_EQ(colour_ref({0x02, 0x1f, 0x06, 0xff}), 0x00061F02u);
  EXPECT_EQ(colour_ref({0x12, 0x34, 0x56, 0x00}), 0x00563412u);
}

// Each stand-in answers as a loader does in one situation.
template <HRESULT kResult, const wchar_t* kVersion>
HRESULT STDAPICALLTYPE answer(PCWSTR browser_folder, LPWSTR* version) {
  if (browser_folder != nullptr) return E_INVALIDARG;  // the program passes no folder
  *version = nullptr;
  if constexpr (kVersion != nullptr) {
    const std::size_t bytes = (std::wcslen(kVersion) + 1) * sizeof(wchar_t);
    *version = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*version, kVersion, bytes);
  }
  return kResult;
}

constexpr wchar_t kVersion[] = L"131.0.2903.70";
constexpr wchar_t kEmpty[] = L"";
constexpr wchar_t kOlder[] = L"109.0.1518.140";
constexpr wchar_t kLeast[] = L"118.0.1988.0";

TEST(WindowsRuntimeQuery, PresentOnlyWhenTheQuerySucceedsWithAText) {
  const std::pair<BrowserVersionQuery, bool> cases[] = {
      {answer<S_OK, kVersion>, true},
      {answer<S_OK, kEmpty>, true},  // an empty version still names a runtime
      {answer<S_OK, nullptr>, false},  // older loaders, when none is found
      {answer<E_FAIL, nullptr>, false},
      {answer<HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr>, false},
      {answer<E_FAIL, kVersion>, false},  // the text is freed and ignored
      {answer<S_OK, kOlder>, false},  // older than the environment asks for
      {answer<S_OK, kLeast>, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(runtime_reported(cases[i].first), cases[i].second) << "case " << i;
  }
}

TEST(WindowsRuntimeQuery, NoLoaderBesideTheTestsMeansNoQuery) {
  EXPECT_EQ(browser_version_query(), nullptr);
}

TEST(WindowsText, ConvertsToUtf16EndingWithOneNul) {
  const std::pair<std::string_view, std::wstring_view> cases[] = {
      {"", std::wstring_view(L"\0", 1)},
      {"OK", std::wstring_view(L"OK\0", 3)},
      {"n\xC3\xA9" "cessite \xE2\x82\xAC", std::wstring_view(L"n\u00E9cessite \u20AC\0", 12)},
      {"\xF0\x9F\x98\x80", std::wstring_view(L"\xD83D\xDE00\0", 3)},
      // A stray continuation byte, a truncated sequence and an overlong
      // form: each bad byte is one replacement character.
      {"a\x80z", std::wstring_view(L"a\uFFFDz\0", 4)},
      {"a\xC3", std::wstring_view(L"a\uFFFD\0", 3)},
      {"\xC0\xAF!", std::wstring_view(L"\uFFFD\uFFFD!\0", 4)},
      // An embedded NUL must not cut the text short for Windows.
      {std::string_view("a\0b", 3), std::wstring_view(L"a\uFFFDb\0", 4)},
  };
  for (const auto& [utf8, expected] : cases) {
    EXPECT_EQ(to_utf16z(utf8), expected) << '"' << utf8 << '"';
  }
  // An encoded surrogate is replaced (how many U+FFFD differs between
  // Windows versions), never passed on as a lone surrogate.
  const std::wstring surrogate = to_utf16z("\xED\xA0\x80");
  EXPECT_EQ(surrogate.find_first_not_of(L'\uFFFD'), surrogate.size() - 1);
}

TEST(WindowsText, EveryNoticeConvertsWhole) {
  for (auto language : {NoticeLanguage::English, NoticeLanguage::German, NoticeLanguage::Spanish,
                        NoticeLanguage::French, NoticeLanguage::Italian, NoticeLanguage::Portuguese}) {
    const std::string message = notice_message(NoticePlatform::Windows, language);
    const std::wstring utf16 = to_utf16z(message);
    EXPECT_EQ(utf16.find(L'\0'), utf16.size() - 1);
    EXPECT_EQ(utf16.find(L'\uFFFD'), std::wstring::npos);
    EXPECT_EQ(to_utf8(std::wstring_view(utf16.data(), utf16.size() - 1)), message);
  }
  EXPECT_NE(to_utf16z(notice_message(NoticePlatform::Windows, NoticeLanguage::Portuguese)).find(L"n\u00E3o"),
            std::wstring::npos);
}

}  // namespace
}  // namespace lumaro::platform
