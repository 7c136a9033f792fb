#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fakes/temp_dir.hpp"
#include "support/app_dirs.hpp"

namespace vantle::app_dirs {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AppDirs, MovesALegacyFolderOnceAndLeavesALinkForStoredPaths) {
    fakes::TempDir base;
    fs::create_directories(base / "app.vantle" / "transcribe");
    std::ofstream(base / "app.vantle" / "transcribe" / "audio.mp3") << "frames";

    const fs::path dir = app_dir(base.path(), "app.vantle.Vantle", "app.vantle");
    EXPECT_EQ(dir, base / "app.vantle.Vantle");
    EXPECT_FALSE(fs::is_symlink(dir));
    EXPECT_EQ(read(dir / "transcribe" / "audio.mp3"), "frames");
    // A path stored under the old name still reaches the file.
    EXPECT_TRUE(fs::is_symlink(base / "app.vantle"));
    EXPECT_EQ(read(base / "app.vantle" / "transcribe" / "audio.mp3"), "frames");

    // The next start finds the new folder and leaves both alone.
    EXPECT_EQ(app_dir(base.path(), "app.vantle.Vantle", "app.vantle"), dir);
    EXPECT_EQ(read(dir / "transcribe" / "audio.mp3"), "frames");
}

TEST(AppDirs, KeepsAnExistingNewFolderAndIgnoresAMissingLegacyOne) {
    fakes::TempDir base;
    EXPECT_EQ(app_dir(base.path(), "app.vantle.Vantle", "app.vantle"), base / "app.vantle.Vantle");
    EXPECT_FALSE(fs::exists(base / "app.vantle.Vantle"));  // made by whoever writes first

    fs::create_directories(base / "app.vantle.Vantle");
    fs::create_directories(base / "app.vantle");
    std::ofstream(base / "app.vantle" / "old.db") << "old";
    EXPECT_EQ(app_dir(base.path(), "app.vantle.Vantle", "app.vantle"), base / "app.vantle.Vantle");
    EXPECT_TRUE(fs::exists(base / "app.vantle" / "old.db"));
    EXPECT_FALSE(fs::exists(base / "app.vantle.Vantle" / "old.db"));
}

}  // namespace
}  // namespace vantle::app_dirs
