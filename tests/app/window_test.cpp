// The main window driven on the offscreen platform: its geometry and texts,
// drops, the error box, the focus order and the preview's pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/TolvaneUnit.h"
#include "app/error_reporter.h"
#include "app/theme.h"
#include "app/tolvane_application.h"
#include "formats/bmp/bmp.h"
#include "formats/png/png_encoder.h"
#include "formats/png/png_image.h"
#include "support/error.h"
#include "support/messages.h"
#include "tests/support/test_support.h"

namespace tolvane::app {
namespace {

using tolvane::testing::PutLe16;
using tolvane::testing::PutLe32;
using tolvane::testing::TempDir;

// Passes the view's length explicitly, since a string_view need not end in a null; the message
// constants and the Japanese literals below all reach QString through here.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A 24-bit bottom-up bitmap whose pixel (x, y) is (red 40 x, green 60 y, blue 90).
std::vector<std::uint8_t> Bitmap(int width, int height) {
  // Bgr lists blue, green, red, so pixel (4, 2) of a 5 x 3 bitmap is red 160, green 120, blue 90;
  // the uint8_t cast wraps once 40 x or 60 y passes 255, which the small sizes used here never
  // reach.
  return testing::Bmp24(width, height, [](int x, int y) {
    return testing::Bgr{90, static_cast<std::uint8_t>(60 * y), static_cast<std::uint8_t>(40 * x)};
  });
}

// Every instruction line ends in "\r\n", the last one too, which is the form Memo1's Text()
// returns; tests compare with this to prove the log was left as it opened.
std::string InstructionLines() {
  std::string text;
  for (std::string_view line : messages::kLogInstructions) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Enter, move and drop at a point of the receiver, as a drag arrives there;
// true when the drop was taken.
bool DeliverDrag(QObject* receiver, QPoint at, const QMimeData& data) {
  // The enter and move come first, so the receiver sees the sequence a real drag produces;
  // sendEvent delivers each one synchronously.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(receiver, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(receiver, &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Cleared beforehand so that isAccepted() afterwards reports only what the receiver's handler
  // decided.
  drop.setAccepted(false);
  QCoreApplication::sendEvent(receiver, &drop);
  return drop.isAccepted();
}

// A file as file managers drag it: as a URI list and as text.
void SetFileManagerDrag(QMimeData& data, const std::string& path) {
  // The text flavour carries the same URL plus "\r\n", so a receiver that took the text instead of
  // the URL would put the encoded string in the fields.
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
  data.setUrls({url});
  data.setText(url.toString() + QStringLiteral("\r\n"));
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The presenter is installed before the form is built, so any box raised while it is
    // constructed is collected in boxes instead of being shown; SetMainWindow gives ErrorReporter
    // the form to use as an owner.
    ErrorReporter::SetPresenter([this](const ErrorBox& box) { boxes.push_back(box); });
    form = std::make_unique<TForm102>();
    ErrorReporter::SetMainWindow(form.get());
  }
  void TearDown() override {
    // The form goes first and the presenter after, so a box reported while the form is destroyed
    // still lands in boxes.
    form.reset();
    ErrorReporter::SetPresenter({});
  }

  // A drop of these URLs, delivered as the platform delivers one, and the
  // events it posts handled; true when the window took it.
  bool Release(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // (20, 100) in form coordinates lies inside the preview's rectangle (2, 28, 249, 147); the
    // result comes back before the conversion ends, which lets a test queue further drops while
    // one is still running.
    const bool taken = DeliverDrag(form.get(), QPoint(20, 100), data);
    QCoreApplication::processEvents();
    return taken;
  }
  bool Release(const std::string& path) {
    return Release({QUrl::fromLocalFile(QString::fromStdString(path))});
  }
  void Drop(const QList<QUrl>& urls) {
    Release(urls);
    WaitUntilDropsHandled();
  }
  void WaitUntilDropsHandled() {
    // Without this step HandlingDrops() could still be false when qWaitFor first checks it, and
    // the wait would end before the conversion had even begun.
    QCoreApplication::processEvents();  // the drop's own posted handling
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->HandlingDrops(); }, 10000));
  }
  void DropFiles(const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& path : paths)
      urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    Drop(urls);
  }

  QImage Grab() const {
    // Converted to RGB32 so that it compares pixel for pixel with Expected(), whatever format
    // grab() produced.
    return form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  QImage Expected() const {
    // The reference drawing at the widget's current size, made from the same picture the widget
    // holds.
    return SurfaceToImage(
        RenderPreview(form->Image1->Current(), form->Image1->width(), form->Image1->height()));
  }

  TempDir dir;
  std::unique_ptr<TForm102> form;
  std::vector<ErrorBox> boxes;
};

TEST_F(WindowTest, OpensWithItsDesignGeometryAndTexts) {
  EXPECT_EQ(form->windowTitle(), Q(messages::kWindowCaption));
  // 253 x 255 is the size at 96 dpi; a minimum equal to the maximum keeps the window from being
  // resized.
  EXPECT_EQ(form->size(), QSize(253, 255));
  EXPECT_EQ(form->minimumSize(), form->maximumSize());  // not resizable
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form->acceptDrops());

  EXPECT_EQ(form->Edit1->geometry(), QRect(2, 4, 247, 21));
  EXPECT_EQ(form->Image1->geometry(), QRect(2, 28, 249, 147));
  EXPECT_EQ(form->Memo1->geometry(), QRect(2, 178, 249, 75));

  EXPECT_TRUE(form->Edit1->text().isEmpty());
  EXPECT_EQ(form->Edit1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(form->Memo1->Text(), InstructionLines());
  EXPECT_EQ(form->Memo1->CaretPosition(), 0);
  EXPECT_EQ(form->Memo1->verticalScrollBar()->value(), 0);
  EXPECT_EQ(form->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(form->Memo1->isReadOnly());
  EXPECT_FALSE(form->Edit1->isReadOnly());

  EXPECT_EQ(form->font().pixelSize(), 11);
  EXPECT_EQ(form->font().families().value(0), QStringLiteral("Tahoma"));
  EXPECT_EQ(form->Memo1->font().pixelSize(), 11);
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(form->Image1->Current()));
}

TEST_F(WindowTest, ScalesToTheMonitorAndBack) {
  form->ApplyDpi(192);
  // At 192 dpi every design number doubles: 253 x 255 becomes 506 x 510, and the preview's (2, 28,
  // 249, 147) becomes (4, 56, 498, 294).
  EXPECT_EQ(form->size(), QSize(506, 510));
  EXPECT_EQ(form->Image1->geometry(), QRect(4, 56, 498, 294));
  EXPECT_EQ(form->font().pixelSize(), 22);
  EXPECT_EQ(form->Memo1->font().pixelSize(), 22);
  for (int dpi : {96, 120, 144, 192}) {
    // A fresh form for each dpi, so each layout is checked from the design size rather than from
    // an earlier scaling.
    auto fresh = std::make_unique<TForm102>();
    fresh->ApplyDpi(dpi);
    const window::WindowLayout expected = window::LayoutAt(dpi);
    EXPECT_EQ(fresh->size(), QSize(expected.clientWidth, expected.clientHeight)) << dpi;
    EXPECT_EQ(fresh->Edit1->geometry(), QRect(expected.nameField.left, expected.nameField.top,
                                              expected.nameField.width, expected.nameField.height))
        << dpi;
    EXPECT_EQ(fresh->Memo1->geometry(),
              QRect(expected.log.left, expected.log.top, expected.log.width, expected.log.height))
        << dpi;
    // The layout stores the font height negated, so a pixel size of 11 comes from a fontHeight of
    // -11.
    EXPECT_EQ(fresh->font().pixelSize(), -expected.fontHeight) << dpi;
  }
  // Going back to 96 restores the design numbers exactly, so scaling does not build up from one
  // call to the next.
  form->ApplyDpi(96);
  EXPECT_EQ(form->size(), QSize(253, 255));
  EXPECT_EQ(form->Edit1->geometry(), QRect(2, 4, 247, 21));
}

TEST_F(WindowTest, ADroppedBitmapIsLoggedShownAndNamed) {
  const std::string path = dir.File("photo.final.bmp");
  testing::WriteFile(path, Bitmap(5, 3));
  DropFiles({path});
  EXPECT_TRUE(boxes.empty());
  // The log holds the path and then the size, each followed by "\r\n", and the name field takes
  // the whole file name, both of its dots included.
  EXPECT_EQ(form->Memo1->Text(), path + "\r\n5 x 3\r\n");
  EXPECT_EQ(form->Memo1->CaretPosition(), static_cast<int>(form->Memo1->Text().size()));
  EXPECT_EQ(form->Edit1->text(), QStringLiteral("photo.final.bmp"));
  const Raster* shown = std::get_if<Raster>(&form->Image1->Current());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Width(), 5);
  EXPECT_EQ(shown->Height(), 3);
  // The widget paints exactly what RenderPreview draws.
  const QImage grabbed = Grab();
  EXPECT_EQ(grabbed, Expected());
  // 5 x 3 in the 249 x 147 box: 245 x 147 at 2, 0; the picture's colours.
  EXPECT_EQ(grabbed.pixel(0, 70), qRgb(0, 0, 0));
  EXPECT_EQ(grabbed.pixel(2, 0), qRgb(0, 0, 90));
  // 147 / 3 gives 49 pixels per source pixel; column 246 is 2 + 244, the last one drawn, showing
  // source x 4 (red 160), and row 146 shows source y 2 (green 120).
  EXPECT_EQ(grabbed.pixel(246, 146), qRgb(160, 120, 90));
}

TEST_F(WindowTest, ADroppedPngIsShownByItsOwnDrawing) {
  const std::string bitmap = dir.File("source.bmp");
  testing::WriteFile(bitmap, Bitmap(6, 4));
  Raster raster;
  LoadBmpFile(bitmap, raster);
  const std::string path = dir.File("picture.png");
  // The PNG is written from a raster read out of a bitmap, so its pixels are the Bitmap colours
  // and the grab can be checked against them.
  SavePngFile(raster, path);

  DropFiles({path});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->Memo1->Text(), path + "\r\n6 x 4\r\n");
  EXPECT_EQ(form->Edit1->text(), QStringLiteral("picture.png"));
  // A PNG stays a PngImage rather than becoming a Raster, so the comparison with Expected() checks
  // the preview's own PNG drawing.
  ASSERT_TRUE(std::holds_alternative<PngImage>(form->Image1->Current()));
  const QImage grabbed = Grab();
  EXPECT_EQ(grabbed, Expected());
  // 6 x 4 lands 220 x 147 at 14, 0: (124, 73) shows source pixel (3, 1).
  EXPECT_EQ(grabbed.pixel(124, 73), qRgb(120, 60, 90));
}

TEST_F(WindowTest, BeforeAnyDropThePreviewShowsTheBlackBackground) {
  const QImage grabbed = Grab();
  // With no picture (monostate) RenderPreview still draws, and the centre of the box is black.
  EXPECT_EQ(grabbed, Expected());
  EXPECT_EQ(grabbed.pixel(124, 73), qRgb(0, 0, 0));
}

// Where a drag can arrive: through the window, as the platform delivers it,
// over each control; and at each control directly.
struct DropPlace {
  // Named in every failure message, so the place that failed is known.
  const char* name;
  QObject* receiver;
  // In the receiver's own coordinates: form coordinates for the window, the widget's own rect for
  // a control.
  QPoint at;
};

std::vector<DropPlace> DropPlaces(TForm102& form) {
  // windowHandle() is null until the form has a native window, which is why the tests that use
  // these places show the form first.
  QWindow* window = form.windowHandle();
  return {{"log, through the window", window, form.Memo1->geometry().center()},
          {"name field, through the window", window, form.Edit1->geometry().center()},
          {"preview, through the window", window, form.Image1->geometry().center()},
          {"log", form.Memo1, form.Memo1->rect().center()},
          {"log's viewport", form.Memo1->viewport(), form.Memo1->viewport()->rect().center()},
          {"name field", form.Edit1, form.Edit1->rect().center()},
          {"preview", form.Image1, form.Image1->rect().center()}};
}

// Each round resets the name field and the preview, so each place has to prove a conversion of its
// own; the log is expected to hold only this drop's lines each time, so a conversion replaces the
// log rather than adding to it.
TEST_F(WindowTest, AFileManagersDragConvertsWhereverItIsReleased) {
  // A name a file manager must percent-encode in its URI: a blank, "#", "%"
  // and letters beyond ASCII.
  const std::string name = "写真 #1 100%.bmp";
  const std::string path = dir.File(name);
  testing::WriteFile(path, Bitmap(5, 3));
  QMimeData data;
  SetFileManagerDrag(data, path);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  for (const DropPlace& place : DropPlaces(*form)) {
    form->Edit1->setText(QStringLiteral("before"));
    form->Image1->Show(Raster{});
    EXPECT_TRUE(DeliverDrag(place.receiver, place.at, data)) << place.name;
    WaitUntilDropsHandled();
    EXPECT_EQ(form->Memo1->Text(), path + "\r\n5 x 3\r\n") << place.name;
    // The decoded name, percent escapes and non-ASCII letters back as they were, not the URI's
    // encoded form.
    EXPECT_EQ(form->Edit1->text(), QString::fromStdString(name)) << place.name;
    const Raster* shown = std::get_if<Raster>(&form->Image1->Current());
    ASSERT_NE(shown, nullptr) << place.name;
    EXPECT_EQ(shown->Width(), 5) << place.name;
  }
  EXPECT_TRUE(boxes.empty());
}

// The text is a valid file URL, yet without a URL flavour no place takes it: the drop is refused,
// the log keeps its instructions and the name field keeps "before".
TEST_F(WindowTest, DraggedTextIsNeverPasted) {
  QMimeData text;
  text.setText(QStringLiteral("file:///tmp/photo.bmp"));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  for (const DropPlace& place : DropPlaces(*form)) {
    form->Edit1->setText(QStringLiteral("before"));
    EXPECT_FALSE(DeliverDrag(place.receiver, place.at, text)) << place.name;
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Memo1->Text(), InstructionLines()) << place.name;
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("before")) << place.name;
  }
}

// An empty input file whose opening waits: the test holds a lease on it,
// which an open for reading must wait to break, until Release (or until the
// kernel's lease-break time has passed). The conversion then reads an empty
// file.
class BlockedInput {
 public:
  // O_CREAT leaves an empty file for the conversion to find; the members are set up in their
  // declared order, descriptor first, and the lease is taken only after SIGIO is ignored.
  explicit BlockedInput(const std::string& path)
      : holder_(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)),
        // The lease's holder is told of the break by SIGIO, which would end
        // the test.
        savedSigio_(::signal(SIGIO, SIG_IGN)) {
    EXPECT_GE(holder_, 0);
    EXPECT_EQ(::fcntl(holder_, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);
  }
  ~BlockedInput() {
    Release();
    ::close(holder_);
    ::signal(SIGIO, savedSigio_);
  }
  BlockedInput(const BlockedInput&) = delete;
  BlockedInput& operator=(const BlockedInput&) = delete;

  // Dropping the lease lets the open that was waiting go ahead at once; the destructor calls this
  // again without checking the result.
  void Release() { ::fcntl(holder_, F_SETLEASE, F_UNLCK); }

 private:
  int holder_;
  void (*savedSigio_)(int);
};

std::string SizeOf(const Picture& picture) {
  // A PngImage and an empty picture both give "other"; only a Raster reports its size.
  const Raster* raster = std::get_if<Raster>(&picture);
  return raster ? std::to_string(raster->Width()) + " x " + std::to_string(raster->Height())
                : "other";
}

// The slow file blocks its conversion; two more drops and some typing arrive meanwhile, and once
// the lease is gone the empty file fails with a box and the two bitmaps follow in the order they
// were dropped.
TEST_F(WindowTest, FilesReleasedDuringAConversionWaitAndAreHandledInTurn) {
  const std::string slow = dir.File("slow.png");
  BlockedInput input(slow);
  const std::string first = dir.File("first.bmp");
  const std::string second = dir.File("second.bmp");
  testing::WriteFile(first, Bitmap(2, 2));
  testing::WriteFile(second, Bitmap(3, 1));
  // The log and the preview as each drop's handling ends: with its box, or
  // with its name in Edit1.
  std::vector<std::string> ends;
  ErrorReporter::SetPresenter([&](const ErrorBox& box) {
    boxes.push_back(box);
    ends.push_back("box: " + form->Memo1->Text());
  });
  // textChanged fires as the name is set, so each record shows whether the log and the preview
  // were already updated at that moment.
  QObject::connect(form->Edit1, &QLineEdit::textChanged, [&](const QString& name) {
    ends.push_back(name.toStdString() + ": " + form->Memo1->Text() +
                   SizeOf(form->Image1->Current()));
  });

  // Taken at once even though the conversion cannot open its input, so a drop never waits on its
  // conversion.
  EXPECT_TRUE(Release(slow));
  // The conversion has begun and waits for its input; the window answers.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->Memo1->Text() == slow + "\r\n"; }, 5000));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // These keys are dropped for good: the final name field reads "second.bmpx", with no "typed" in
  // it.
  QTest::keyClicks(form->Edit1, QStringLiteral("typed"));  // input is ignored meanwhile
  EXPECT_TRUE(ends.empty());
  EXPECT_TRUE(Release(first));
  EXPECT_TRUE(Release(second));
  EXPECT_TRUE(ends.empty());

  input.Release();
  // Each of the three handlings ends with one record: a box for the empty file, a name for each
  // bitmap.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ends.size() >= 3; }, 10000));
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[0], "box: " + slow + "\r\n");
  // The log shows only this file's lines: the failing file's path is gone, so each conversion
  // starts the log anew.
  EXPECT_EQ(ends[1], "first.bmp: " + first + "\r\n2 x 2\r\n2 x 2");
  EXPECT_EQ(ends[2], "second.bmp: " + second + "\r\n3 x 1\r\n3 x 1");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].text.isEmpty());
  // The override cursor is gone only after the last queued drop has been handled.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  QTest::keyClicks(form->Edit1, QStringLiteral("x"));  // input is taken again
  EXPECT_EQ(form->Edit1->text(), QStringLiteral("second.bmpx"));
}

TEST_F(WindowTest, OnlyTheFirstOfSeveralDroppedFilesIsHandled) {
  const std::string first = dir.File("first.bmp");
  testing::WriteFile(first, Bitmap(2, 2));
  testing::WriteFile(dir.File("second.bmp"), Bitmap(3, 3));
  // The second file is never converted and the missing third raises no box: only the first URL
  // counts.
  DropFiles({first, dir.File("second.bmp"), dir.File("missing.bmp")});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->Memo1->Text(), first + "\r\n2 x 2\r\n");
  EXPECT_EQ(form->Edit1->text(), QStringLiteral("first.bmp"));
}

TEST_F(WindowTest, AnUnhandledExtensionOnlyNamesTheFile) {
  const std::string path = dir.File("notes.txt");
  testing::WriteFile(path, {'h', 'i'});
  DropFiles({path});
  EXPECT_TRUE(boxes.empty());
  // The log keeps its instructions and the preview stays empty, yet the name field still takes the
  // file's name.
  EXPECT_EQ(form->Memo1->Text(), InstructionLines());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(form->Image1->Current()));
  EXPECT_EQ(form->Edit1->text(), QStringLiteral("notes.txt"));
}

TEST_F(WindowTest, ADropWithoutALocalFileDoesNothing) {
  form->Edit1->setText(QStringLiteral("before"));
  // A non-file URL leaves both fields as they were and raises no box.
  Drop({QUrl(QStringLiteral("https://example.invalid/photo.bmp"))});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->Edit1->text(), QStringLiteral("before"));
  EXPECT_EQ(form->Memo1->Text(), InstructionLines());

  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.invalid/photo.bmp"))});
  QDragEnterEvent enter(QPoint(20, 100), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  // Cleared first so that refusing the drag is observed rather than assumed.
  enter.setAccepted(false);
  QCoreApplication::sendEvent(form.get(), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST_F(WindowTest, AFailingFileIsReportedAndTheWindowTakesTheNextDrop) {
  form->Edit1->setText(QStringLiteral("before"));
  const std::string missing = dir.File("missing.bmp");
  DropFiles({missing});
  ASSERT_EQ(boxes.size(), 1u);
  const ErrorBox& box = boxes.front();
  // The caption is the application title, made from the test executable's name.
  EXPECT_EQ(box.caption, static_cast<TolvaneApplication*>(qApp)->Title());
  EXPECT_EQ(box.caption, QStringLiteral("window_tests"));
  // "ファイル %s は開けません。 %s " ends in a blank: no period is added.
  EXPECT_TRUE(
      box.text.startsWith(Q("ファイル ") + QString::fromStdString(missing) + Q(" は開けません。 ")))
      << box.text.toStdString();
  EXPECT_TRUE(box.text.endsWith(QLatin1Char(' ')));
  // On failure the name field keeps its earlier text; it is set only for a picture that loads.
  EXPECT_EQ(form->Edit1->text(), QStringLiteral("before"));
  EXPECT_EQ(form->Memo1->Text(), missing + "\r\n");
  // The failing path stays in the log as its only line.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the wait cursor is gone

  const std::string good = dir.File("good.bmp");
  testing::WriteFile(good, Bitmap(1, 1));
  DropFiles({good});
  // Still one box: the good drop adds none, so the failure left no state behind.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(form->Memo1->Text(), good + "\r\n1 x 1\r\n");
  EXPECT_EQ(form->Edit1->text(), QStringLiteral("good.bmp"));
}

TEST_F(WindowTest, AFolderIsHandedOnLikeAFile) {
  form->Edit1->setText(QStringLiteral("before"));
  // The ".bmp" ending makes the folder pass as a bitmap; opening it then fails like a missing
  // file.
  const std::string folder = dir.File("album.bmp");
  std::filesystem::create_directory(folder);
  DropFiles({folder});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(form->Edit1->text(), QStringLiteral("before"));
  EXPECT_EQ(form->Memo1->Text(), folder + "\r\n");
}

TEST_F(WindowTest, ALongPathIsNotCut) {
  std::filesystem::path folder = dir.Path();
  // Six levels of 50 letters plus separators already exceed 300 characters before the file name is
  // added.
  for (int i = 0; i < 6; ++i) folder /= std::string(50, static_cast<char>('a' + i));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "long.bmp").string();
  ASSERT_GT(path.size(), 300u);
  testing::WriteFile(path, Bitmap(2, 1));
  DropFiles({path});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->Memo1->Text(), path + "\r\n2 x 1\r\n");
  EXPECT_EQ(form->Edit1->text(), QStringLiteral("long.bmp"));
}

TEST_F(WindowTest, TheLogAppendsAtItsEndAndNeverWraps) {
  form->Memo1->Clear();
  EXPECT_EQ(form->Memo1->Text(), "");
  const std::string longLine(400, 'x');
  for (const std::string& line :
       {std::string("one"), longLine, std::string("three"), std::string("four")}) {
    // Append adds "\r\n" after each line and moves the caret to the end.
    form->Memo1->Append(line);
  }
  const std::string expected = "one\r\n" + longLine + "\r\nthree\r\nfour\r\n";
  EXPECT_EQ(form->Memo1->Text(), expected);
  EXPECT_EQ(form->Memo1->CaretPosition(), static_cast<int>(expected.size()));
  // The view stays at its left edge after a 400-character line, while a scroll range above zero
  // shows the line was not wrapped.
  EXPECT_EQ(form->Memo1->horizontalScrollBar()->value(),
            form->Memo1->horizontalScrollBar()->minimum());
  EXPECT_GT(form->Memo1->horizontalScrollBar()->maximum(), 0);  // the long line stays one line
}

TEST_F(WindowTest, TheFocusGoesToTheLogThenTabMovesToTheNameField) {
  // With no focus for the preview, Tab alternates between the log and the name field only.
  EXPECT_EQ(form->Image1->focusPolicy(), Qt::NoFocus);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(QApplication::focusWidget(), form->Memo1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->Memo1);
  // Enter inserts nothing in the log.
  QTest::keyClick(form->Memo1, Qt::Key_Return);
  QTest::keyClick(form->Memo1, Qt::Key_Enter);
  // Neither Return nor Enter changes the log's text.
  EXPECT_EQ(form->Memo1->Text(), InstructionLines());
}

TEST_F(WindowTest, TheBoxIsOwnedByTheMainWindowOnlyWhileItIsActive) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // "abc" comes out as "abc." but "(x)" below comes out unchanged, and an empty message stays
  // empty: these are the cases the tests pin down.
  ReportFailures([] { throw Error("abc"); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, form.get());
  EXPECT_EQ(boxes[0].text, QStringLiteral("abc."));

  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  ReportFailures([] { throw Error("(x)"); });
  ASSERT_EQ(boxes.size(), 2u);
  // Once another window is active, the box has no owner.
  EXPECT_EQ(boxes[1].owner, nullptr);
  EXPECT_EQ(boxes[1].text, QStringLiteral("(x)"));
}

// An object whose event handling fails.
class FailingObject : public QObject {
 public:
  bool event(QEvent* event) override {
    // Thrown from inside event delivery, so the test shows that something around delivery catches
    // it and hands it to the reporter.
    if (event->type() == QEvent::User) throw Error("");
    return QObject::event(event);
  }
};

TEST_F(WindowTest, AFailureEscapingAnyEventReachesTheReporter) {
  FailingObject failing;
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&failing, &event);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QString());  // an empty message is shown empty
}

// The real box, with a text long enough to wrap, shown without an owner and
// closed as soon as it is up; its frame as it stood then.
QRect FrameOfUnownedBox(const QString& text) {
  QRect frame;
  // Runs inside the box's own modal loop, since ShowErrorBox returns only when the box closes; the
  // frame is taken once the box is active, and done(0) ends that loop.
  QTimer::singleShot(0, [&frame] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      // If the box never becomes active the frame stays empty, which the caller's ASSERT turns
      // into a failure.
      if (QTest::qWaitForWindowActive(box)) frame = box->frameGeometry();
      box->done(0);
    }
  });
  ShowErrorBox(ErrorBox{nullptr, QStringLiteral("Tolvane"), text});
  return frame;
}

TEST(ErrorBox, AnUnownedBoxIsCentredOnThePrimaryScreenByItsWholeFrame) {
  const QString path = QStringLiteral("/home/someone/") + QString(40, QLatin1Char('d')) +
                       QStringLiteral("/") + QString(60, QLatin1Char('n')) + QStringLiteral(".png");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (const QString& text :
       {QStringLiteral("abc."),
        Q("ファイル ") + path + Q(" は開けません。 No such file or directory ")}) {
    // The long Japanese text with the 100-letter path wraps, so the centring is checked for a box
    // taller than one line as well as for a short one.
    const QRect frame = FrameOfUnownedBox(text);
    ASSERT_FALSE(frame.isEmpty()) << text.toStdString();
    // Centred to the pixel: the halves of an odd difference truncate.
    EXPECT_EQ(frame.left() - screen.left(), (screen.width() - frame.width()) / 2)
        << text.toStdString();
    EXPECT_EQ(frame.top() - screen.top(), (screen.height() - frame.height()) / 2)
        << text.toStdString();
  }
}

TEST(Theme, AMissingThemeIsReportedBeforeTheWindow) {
  std::vector<ErrorBox> boxes;
  auto* application = static_cast<TolvaneApplication*>(qApp);
  // ":/no-themes" stands for a resource folder with no theme in it, so looking up the name there
  // fails and the failure goes to the collecting presenter.
  ApplyThemeOrReport(*application, QStringLiteral("Windows10 Dark"), QStringLiteral(":/no-themes"),
                     [&](const ErrorBox& box) { boxes.push_back(box); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].caption, Q("エラー"));
  EXPECT_EQ(boxes[0].text, Q("スタイル 'Windows10 Dark' が見つかりません"));

  // FindTheme still finds the dark theme on its own; the light one is not known.
  const std::optional<Theme> theme = FindTheme(QStringLiteral("Windows10 Dark"));
  ASSERT_TRUE(theme.has_value());
  EXPECT_EQ(theme->palette.color(QPalette::Window), QColor(Qt::black));
  EXPECT_EQ(theme->palette.color(QPalette::Base), QColor(Qt::black));
  EXPECT_EQ(theme->palette.color(QPalette::Text), QColor(Qt::white));
  EXPECT_TRUE(theme->styleSheet.contains(QStringLiteral("#5a5a5a")));
  EXPECT_FALSE(FindTheme(QStringLiteral("Windows10 Light")).has_value());
}

TEST(Title, ComesFromTheExecutableName) {
  // The folder and everything from the first dot are dropped, then the first letter is kept upper
  // case and the rest lowered: "READ.ME.EXE" gives "Read", and "ÉCOLE" gives "École".
  EXPECT_EQ(TitleOfExecutable(QStringLiteral("/usr/bin/Tolvane")), QStringLiteral("Tolvane"));
  EXPECT_EQ(TitleOfExecutable(QStringLiteral("/opt/READ.ME.EXE")), QStringLiteral("Read"));
  EXPECT_EQ(TitleOfExecutable(QStringLiteral("/opt/ÉCOLE")), QStringLiteral("École"));
}

}  // namespace
}  // namespace tolvane::app
