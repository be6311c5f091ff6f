/*
 * Runs the preview command. It parses the arguments, then converts the file through
 * ConvertImageFile with a StreamLog that prints each log line on out and a PictureKeeper that
 * holds the last picture shown. That picture is rendered into the window layout's preview box at
 * the chosen dpi and saved as a PNG. A bad argument list returns the usage status before any file
 * is read, and an exception from converting, rendering or saving becomes error text on err with
 * the failure status.
 */
#include "cli/preview_command.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

#include "app/rules/window_layout.h"
#include "cli/commands.h"
#include "convert/convert.h"
#include "convert/preview.h"
#include "formats/png/png_encoder.h"
#include "support/messages.h"
#include "support/report.h"

namespace tolvane::cli {

namespace {

// Each line on its own line of out, as it is appended; clearing writes
// nothing.
class StreamLog : public Log {
 public:
  explicit StreamLog(std::ostream& out) : out_(out) {}
  void Clear() override {}
  void Append(std::string_view line) override { out_ << line << '\n' << std::flush; }

 private:
  std::ostream& out_;
};

struct PreviewArgs {
  std::string file;
  std::string output;
  int dpi = window::kDesignDpi;
};

std::optional<int> ParseDpi(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Rejects empty text, trailing characters such as "96x", overflow, and values outside 1 to
  // kMaxPreviewDpi: "0" or "961" give nothing, "120" gives 120.
  if (error != std::errc() || stop != end || value < 1 || value > kMaxPreviewDpi)
    return std::nullopt;
  return value;
}

std::optional<PreviewArgs> ParseArgs(const std::vector<std::string>& args) {
  PreviewArgs parsed;
  std::vector<std::string> positional;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Only the first "--" switches options off; a later "--" or "--dpi" is kept as a file name.
    if (options && args[i] == "--") {
      options = false;
    } else if (options && args[i] == "--dpi") {
      // A trailing "--dpi" with no value fails the whole parse; a repeated --dpi keeps the last
      // value.
      if (i + 1 >= args.size()) return std::nullopt;
      const std::optional<int> dpi = ParseDpi(args[++i]);
      if (!dpi) return std::nullopt;
      parsed.dpi = *dpi;
    } else {
      positional.push_back(args[i]);
    }
  }
  // Exactly two names, FILE then OUT.png, wherever the options fall among them; one or three names
  // is a usage error.
  if (positional.size() != 2) return std::nullopt;
  parsed.file = positional[0];
  parsed.output = positional[1];
  return parsed;
}

Raster ToRaster(const Surface& surface) {
  Raster raster;
  raster.SetSize(surface.Width(), surface.Height());
  for (int y = 0; y < surface.Height(); ++y) {
    std::uint8_t* row = raster.MutableRow(y).data();
    std::memcpy(row, surface.Row(y), 4 * static_cast<std::size_t>(surface.Width()));
    // Clears the fourth byte of every copied pixel, so whatever the surface kept there does not
    // reach the raster.
    for (int x = 0; x < surface.Width(); ++x) row[4 * x + 3] = 0;
  }
  return raster;
}

}  // namespace

int RunPreviewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::optional<PreviewArgs> parsed = ParseArgs(args);
  if (!parsed) {
    err << messages::kCliUsage;
    return kExitUsage;
  }
  try {
    StreamLog log(out);
    PictureKeeper preview;
    ConvertImageFile(parsed->file, log, preview);
    // The PNG's width and height are those of the layout's preview box at the requested dpi.
    const window::Bounds box = window::LayoutAt(parsed->dpi).preview;
    // Current() is the last picture shown; for an unhandled extension nothing was shown, and the
    // empty picture renders as the background alone.
    SavePngFile(ToRaster(RenderPreview(preview.Current(), box.width, box.height)), parsed->output);
  } catch (const std::exception& failure) {
    // Log lines already written on out stay; the failure's innermost message goes out as the error
    // box's text.
    err << ErrorBoxText(InnermostMessage(failure)) << '\n' << std::flush;
    return kExitFailure;
  }
  return kExitSuccess;
}

int RunPreview(const Arguments& args) { return RunPreviewCommand(args, std::cout, std::cerr); }

}  // namespace tolvane::cli
