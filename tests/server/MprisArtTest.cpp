// Album art named by a desktop player: only a real picture, by its content,
// of bounded size is served; anything else a local player could name (a
// secret, a folder, a FIFO, a device) is refused with a log line. Remote
// pictures are fetched once from a scripted peer on loopback.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AlbumArtImage.h"
#include "mpris/MprisArt.h"
#include "support/LogCapture.h"
#include "support/ScriptedHttp.h"

namespace vantor::server::mpris {
namespace {

namespace fs = std::filesystem;

class MprisArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantor-art-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        png_ = AlbumArtPng("Blue Rivers", 64);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path folder_;
    std::string png_;
};

TEST_F(MprisArtTest, PicturesAreKnownByTheirFirstBytes) {
    struct Case {
        std::string head;
        const char* type;
    };
    const Case cases[] = {
        {std::string("\x89PNG\r\n\x1a\n", 8) + "rest", "image/png"},
        {"\xff\xd8\xff\xe0 JFIF", "image/jpeg"},
        {"GIF89a....", "image/gif"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        {std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), "image/bmp"},
        {"BMW is a car, not a bitmap", ""},
        {"root:$6$salt$hash:19000:0:99999:7:::", ""},
        {"-----BEGIN OPENSSH PRIVATE KEY-----", ""},
        {std::string(16, '\0'), ""},
        {"", ""},
        {"\x89PN", ""},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(PictureTypeOf(test.head), test.type) << test.head;
    }
}

TEST_F(MprisArtTest, OnlyRegularPictureFilesOfBoundedSizeAreRead) {
    Picture picture;
    ASSERT_EQ(ReadPictureFile(Write("cover.png", png_), kMaxArtBytes, &picture), 0);
    EXPECT_EQ(picture.bytes, png_);
    EXPECT_EQ(picture.type, "image/png");

    // A link to a picture is a picture (covers are often links).
    fs::create_symlink(folder_ / "cover.png", folder_ / "link.png");
    EXPECT_EQ(ReadPictureFile((folder_ / "link.png").string(), kMaxArtBytes, &picture), 0);

    const std::string fifo = (folder_ / "fifo.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = Write("big.png", png_);
    fs::resize_file(big, kMaxArtBytes + 1);  // a PNG's head, then more than the limit
    fs::create_directories(folder_ / "folder.png");
    struct Case {
        const char* what;
        std::string path;
    };
    const Case refused[] = {
        {"a secret", Write("shadow", "root:$6$salt$hash:19000:0:99999:7:::\n")},
        {"a key named like a picture",
         Write("id_rsa.png", "-----BEGIN OPENSSH PRIVATE KEY-----\n")},
        {"an empty file", Write("empty.png", "")},
        {"a folder", (folder_ / "folder.png").string()},
        {"a FIFO (opening it must not wait for a writer)", fifo},
        {"a device that never ends", "/dev/zero"},
        {"too big", big},
        {"missing", (folder_ / "missing.png").string()},
    };
    for (const Case& test : refused) {
        testing::LogCapture log(kLogError);
        picture = Picture{};
        EXPECT_EQ(ReadPictureFile(test.path, kMaxArtBytes, &picture), -1) << test.what;
        EXPECT_TRUE(picture.bytes.empty()) << test.what;
        EXPECT_EQ(log.Lines().size(), 1u) << test.what << ": one line says why";
    }
}

TEST_F(MprisArtTest, UrlsOfEachScheme) {
    struct Path {
        const char* url;
        const char* path;
    };
    const Path paths[] = {
        {"file:///music/a%20b/cover.png", "/music/a b/cover.png"},
        {"file://localhost/music/cover.png", "/music/cover.png"},
        {"file://elsewhere/music/cover.png", ""},
        {"file:///music/a%00b.png", ""},
        {"file:///music/a%zzb.png", ""},
        {"http://127.0.0.1/cover.png", ""},
        {"/music/cover.png", ""},
    };
    for (const Path& test : paths) {
        EXPECT_EQ(LocalPathOf(test.url), test.path) << test.url;
    }

    const std::string base64 =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5Erk"
        "Jggg==";
    Picture picture;
    ASSERT_EQ(DecodeDataUrl("data:image/png;base64," + base64, kMaxArtBytes, &picture), 0);
    EXPECT_EQ(picture.type, "image/png");
    EXPECT_EQ(picture.bytes.substr(1, 3), "PNG");
    EXPECT_EQ(DecodeDataUrl("data:image/gif,GIF89a%01%00", kMaxArtBytes, &picture), 0);
    EXPECT_EQ(picture.bytes, std::string("GIF89a\x01\0", 8));

    testing::LogCapture log(kLogError);
    EXPECT_EQ(DecodeDataUrl("data:text/plain,hello", kMaxArtBytes, &picture), -1);
    EXPECT_EQ(DecodeDataUrl("data:image/png;base64,@@@@", kMaxArtBytes, &picture), -1);
    EXPECT_EQ(DecodeDataUrl("data:image/png;base64" + base64, kMaxArtBytes, &picture), -1);
    EXPECT_EQ(DecodeDataUrl("data:image/png;base64," + base64, 10, &picture), -1) << "too big";

    ArtCache cache;
    EXPECT_EQ(cache.Get("ftp://example.invalid/cover.png", &picture), -1);
    EXPECT_EQ(cache.Get("file://" + Write("cover.png", png_), &picture), 0);
    EXPECT_EQ(picture.bytes, png_);
}

TEST_F(MprisArtTest, RemotePicturesAreFetchedOnceAndKept) {
    const std::string body = png_;
    testing::ScriptedHttp peer([&](const std::string& head) {
        if (head.find("GET /cover.png") == 0) {
            return testing::ScriptedReply{
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                "Content-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body};
        }
        if (head.find("GET /page.html") == 0) {
            return testing::ScriptedReply{
                "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n<html></html>"};
        }
        return testing::ScriptedReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    });
    testing::LogCapture log(kLogError);
    ArtCache cache;
    for (int i = 0; i < 3; ++i) {
        Picture picture;
        ASSERT_EQ(cache.Get(peer.Url("/cover.png"), &picture), 0);
        EXPECT_EQ(picture.bytes, body);
        EXPECT_EQ(picture.type, "image/png");
        Picture none;
        EXPECT_EQ(cache.Get(peer.Url("/missing.png"), &none), -1);
        EXPECT_EQ(cache.Get(peer.Url("/page.html"), &none), -1) << "not a picture";
    }
    EXPECT_EQ(peer.Heads().size(), 3u) << "each URL asked once, whatever it gave";
}

}  // namespace
}  // namespace vantor::server::mpris
