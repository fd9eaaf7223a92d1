// Which font the game draws its texts with when its own is not installed.
#include "platform/sdl/font_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

// While it lives, fontconfig sees only the fonts linked into a folder of its own.
class OnlyTheseFonts {
  public:
    explicit OnlyTheseFonts(const std::vector<fs::path>& fonts) {
        _dir = fs::temp_directory_path() / ("shortstud-fonts-" + std::to_string(getpid()));
        fs::remove_all(_dir);
        fs::create_directories(_dir / "fonts");
        for (const auto& font : fonts) fs::create_symlink(font, _dir / "fonts" / font.filename());
        std::ofstream(_dir / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
            << "<fontconfig><dir>" << (_dir / "fonts").string() << "</dir><cachedir>"
            << (_dir / "cache").string() << "</cachedir></fontconfig>\n";
        if (const char* old = std::getenv("FONTCONFIG_FILE")) _old = old;
        ::setenv("FONTCONFIG_FILE", (_dir / "fonts.conf").c_str(), 1);
    }
    ~OnlyTheseFonts() {
        if (_old)
            ::setenv("FONTCONFIG_FILE", _old->c_str(), 1);
        else
            ::unsetenv("FONTCONFIG_FILE");
        fs::remove_all(_dir);
    }
    fs::path Folder() const { return _dir / "fonts"; }

  private:
    fs::path _dir;
    std::optional<std::string> _old;
};

TEST(FontLibrary, AnotherSansFontStandsInForAMissingOneAndNoneAtAllIsSaid) {
    const std::string ours = platform::sdl::FontLibrary::FindFont("DejaVu Sans", false);
    if (ours.empty()) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is not installed";
    const fs::path folder = fs::path(ours).parent_path();
    {
        // A family nobody has: the system's sans-serif font draws the texts instead.
        engine::LogCapture log;
        platform::sdl::FontLibrary fonts("No Such Family 7f3a");
        EXPECT_TRUE(fonts.Available());
        EXPECT_TRUE(log.Contains("Font No Such Family 7f3a not found; texts are drawn with " +
                                 fonts.RegularPath()));
        EXPECT_GT(fonts.RenderMask("9 ♠", 16, true).width, 0);
    }
    {
        // Only a font of another family installed: that one is used, for bold texts too.
        OnlyTheseFonts only({folder / "DejaVuSansMono.ttf"});
        engine::LogCapture log;
        platform::sdl::FontLibrary fonts;
        ASSERT_TRUE(fonts.Available());
        EXPECT_EQ(fonts.RegularPath(), (only.Folder() / "DejaVuSansMono.ttf").string());
        EXPECT_TRUE(log.Contains("Font DejaVu Sans not found; texts are drawn with"));
        EXPECT_GT(fonts.RenderMask("Fold", 16, true).width, 0);
    }
    {
        OnlyTheseFonts none({});
        engine::LogCapture log;
        platform::sdl::FontLibrary fonts;
        EXPECT_FALSE(fonts.Available());
        EXPECT_TRUE(log.Contains("Font DejaVu Sans not found, nor any other sans-serif font"));
        EXPECT_EQ(fonts.RenderMask("Fold", 16, false).width, 0);
    }
    // With its own font there the game takes it, and says nothing.
    engine::LogCapture log;
    platform::sdl::FontLibrary fonts;
    EXPECT_EQ(fonts.RegularPath(), ours);
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
