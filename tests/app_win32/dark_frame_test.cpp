// The request for a dark caption and frame. Wine draws its own caption and
// answers every attribute with success, so what is checked is the request:
// which attribute, with which value, and what happens where it is refused.
#include "app_win32/dark_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::win32 {
namespace {

struct Request {
  HWND window;
  DWORD attribute;
  BOOL value;
  DWORD size;
  friend bool operator==(const Request&, const Request&) = default;
};

void PrintTo(const Request& r, std::ostream* out) {
  *out << "{attribute " << r.attribute << ", value " << r.value << ", size " << r.size << "}";
}

// What the stand-in for DwmSetWindowAttribute was asked, and the attributes
// it accepts.
std::vector<Request> requests;
std::vector<DWORD> accepted;

HRESULT WINAPI RecordingSetAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  requests.push_back({window, attribute, *static_cast<const BOOL*>(value), size});
  for (DWORD known : accepted) {
    if (known == attribute) return S_OK;
  }
  return E_INVALIDARG;
}

struct FrameCase {
  const char* system;
  std::vector<DWORD> accepted;
  std::vector<DWORD> asked;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.system; }

class DarkFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DarkFrame, AsksForTheAttributeTheSystemKnows) {
  requests.clear();
  accepted = GetParam().accepted;
  const HWND window = reinterpret_cast<HWND>(0x1234);
  RequestDarkFrame(window, RecordingSetAttribute);
  std::vector<Request> expected;
  for (DWORD attribute : GetParam().asked) {
    expected.push_back({window, attribute, TRUE, sizeof(BOOL)});
  }
  EXPECT_EQ(requests, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, DarkFrame,
    ::testing::Values(FrameCase{"Windows10From2004", {20}, {20}},
                      FrameCase{"Windows10From1809To1909", {19}, {20, 19}},
                      FrameCase{"OlderSystems", {}, {20, 19}}),
    [](const ::testing::TestParamInfo<FrameCase>& param) { return param.param.system; });

// Where dwmapi.dll has no such function nothing is asked, and the window is
// made as before.
TEST(DarkFrameWithoutTheFunction, AsksNothing) {
  requests.clear();
  RequestDarkFrame(reinterpret_cast<HWND>(0x1234), nullptr);
  EXPECT_TRUE(requests.empty());
}

}  // namespace
}  // namespace tolvane::win32
