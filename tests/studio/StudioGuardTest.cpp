// Who may talk to the studio, which paths it serves, and how it keeps two writers apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Folder.h"
#include "Guard.h"

namespace fs = std::filesystem;
using namespace varnotool;
using namespace varnotool::studio;

TEST(StudioGuard, HostHeaders) {
    // Guard takes a token, a host name (empty: none) and a port.
    const Guard loopback("t", "", 8080), named("t", "lab-pc", 8080);
    const struct {
        const char* host;
        bool loopback, named;
    } cases[] = {
        {"127.0.0.1:8080", true, true},       {"localhost:8080", true, true},  {"LOCALHOST:8080", true, true},
        {"[::1]:8080", true, true},           {"192.168.1.20:8080", true, true}, {"lab-pc:8080", false, true},
        {"evil.example:8080", false, false},  {"127.0.0.1:8081", false, false}, {"127.0.0.1", false, false},
        {"", false, false},                   {"1.2.3:8080", false, false},     {"127.0.0.1.evil.example:8080", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loopback.HostAllowed(c.host), c.loopback) << c.host;
        EXPECT_EQ(named.HostAllowed(c.host), c.named) << c.host;
    }
}

TEST(StudioGuard, OriginsAndTokens) {
    // NewToken gives 32 characters and a different value on each call.
    const Guard g(NewToken(), "", 8080);
    EXPECT_EQ(g.Token().size(), 32u);
    EXPECT_NE(g.Token(), NewToken());
    // An empty Origin is accepted; otherwise it must be http with the exact Host, so https,
    // another host and the literal null are refused.
    EXPECT_TRUE(g.OriginAllowed("", "127.0.0.1:8080"));
    EXPECT_TRUE(g.OriginAllowed("http://127.0.0.1:8080", "127.0.0.1:8080"));
    EXPECT_FALSE(g.OriginAllowed("http://evil.example", "127.0.0.1:8080"));
    EXPECT_FALSE(g.OriginAllowed("null", "127.0.0.1:8080"));
    EXPECT_FALSE(g.OriginAllowed("https://127.0.0.1:8080", "127.0.0.1:8080"));
    // Only the whole token matches: empty, shortened and extended values are refused.
    EXPECT_TRUE(g.TokenMatches(g.Token()));
    EXPECT_FALSE(g.TokenMatches(""));
    EXPECT_FALSE(g.TokenMatches(g.Token().substr(1)));
    EXPECT_FALSE(g.TokenMatches(g.Token() + "0"));
}

class StudioFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // One directory per process id keeps parallel runs apart; remove_all clears anything left
        // from an earlier run.
        base_ = fs::temp_directory_path() / ("studio-folder-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "inside" / "sub");
        fs::create_directories(base_ / "outside");
        for (const fs::path& p : {base_ / "inside" / "a.png", base_ / "inside" / "sub" / "b.png", base_ / "outside" / "secret.png"})
            std::ofstream(p) << "x";
        // link-out points outside the served folder, link-in stays inside, and dir-out is a
        // directory link leading outside.
        fs::create_symlink(base_ / "outside" / "secret.png", base_ / "inside" / "link-out.png");
        fs::create_symlink(base_ / "inside" / "a.png", base_ / "inside" / "link-in.png");
        fs::create_directory_symlink(base_ / "outside", base_ / "inside" / "dir-out");
    }
    void TearDown() override { fs::remove_all(base_); }
    fs::path base_;
};

TEST_F(StudioFolder, ServesOnlyImagesInsideOnceSymlinksAreFollowed) {
    // Resolve throws PathRefused for every refused case: targets outside once links are followed,
    // absolute paths, non-image names, empty, ./ forms, backslashes and missing files.
    Folder f((base_ / "inside").string());
    const struct {
        const char* path;
        bool served;
    } cases[] = {
        {"a.png", true},          {"sub/b.png", true},          {"link-in.png", true},
        {"../outside/secret.png", false}, {"sub/../../outside/secret.png", false}, {"link-out.png", false},
        {"dir-out/secret.png", false},    {"/etc/passwd", false},       {"a.json", false},
        {"", false},              {"./a.png", false},           {"missing.png", false},
        {"sub\\..\\a.png", false},
    };
    for (const auto& c : cases) {
        if (c.served) EXPECT_NO_THROW(f.Resolve(c.path)) << c.path;
        else EXPECT_THROW(f.Resolve(c.path), PathRefused) << c.path;
    }
    // Images lists relative paths in this order, with link-in.png and without link-out.png or
    // anything under dir-out.
    const std::vector<std::string> listed = f.Images();
    EXPECT_EQ(listed, (std::vector<std::string>{"a.png", "link-in.png", "sub/b.png"}));
}

TEST_F(StudioFolder, WritesNeedTheCurrentRevisionAndLeaveNoTemporaryFile) {
    Folder f((base_ / "inside").string());
    const std::vector<Mark> one = {Mark{"A", 3, 4, std::nullopt}};
    const std::vector<Mark> two = {Mark{"A", 3, 4, std::nullopt}, Mark{"Bolt", 7, 8, Window{-2, -3, 2, 3}}};
    // Before any write the revision reads none; each WriteMarks returns the new revision.
    EXPECT_EQ(f.ReadMarks("a.png").revision, "none");
    const std::string r1 = f.WriteMarks("a.png", "none", one, {}, 20, 10);
    // A write must name the current revision; once r1 exists, none is stale.
    EXPECT_THROW(f.WriteMarks("a.png", "none", two, {}, 20, 10), StaleRevision);  // a second tab's first write
    const std::string r2 = f.WriteMarks("a.png", r1, two, {}, 20, 10);
    EXPECT_NE(r1, r2);
    try {
        // StaleRevision carries the revision now stored, here r2.
        f.WriteMarks("a.png", r1, one, {}, 20, 10);
        ADD_FAILURE() << "a stale revision was written";
    } catch (const StaleRevision& e) {
        EXPECT_EQ(e.current, r2);
    }
    const ImageMarks back = f.ReadMarks("a.png");
    EXPECT_EQ(back.revision, r2);
    ASSERT_EQ(back.marks.size(), 2u);
    EXPECT_EQ(back.marks[1].label, "Bolt");
    EXPECT_EQ(back.marks[1].window, (Window{-2, -3, 2, 3}));
    // No file with .tmp in its name is left beside the image after the writes.
    for (const auto& e : fs::directory_iterator(base_ / "inside"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}
