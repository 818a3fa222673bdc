// Every content tool under hostile input and host faults, as a user runs them: a message naming
// the file and the reason with exit status 1 (2 for a usage error), never a crash; nothing the
// engine would refuse is written; a failed write leaves the previous output whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DatabaseWriter.h"
#include "RsrcContainer.h"
#include "TextureWriter.h"
#include "ToolSupport.h"

namespace {
namespace toolhostileinputtest_cpp {

namespace fs = std::filesystem;
using tools::Bytes;

struct RunResult {
    int status = -1;
    std::string out;
};

// Runs a shell command; its exit status (-1 when it died of a signal), its output and error.
RunResult Exec(const std::string& command) {
    RunResult r;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) r.out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Tool(const std::string& name) { return std::string(TALVO_BINARY_DIR) + "/tools/" + name; }
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Runs a tool with the host refusing files above `kb` kilobytes (a full disk as the tool sees it).
std::string Limited(int kb, const std::string& command) {
    return "bash -c \"ulimit -f " + std::to_string(kb) + "; trap '' XFSZ; exec " + command + "\"";
}

void Be32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}

void Chunk(std::string& png, const std::string& typeAndData) {
    Be32(png, static_cast<uint32_t>(typeAndData.size() - 4));
    png += typeAndData;
    Be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()),
                                          static_cast<uInt>(typeAndData.size()))));
}

// A PNG whose header claims `width` x `height` and whose data stops a few bytes into the pixels.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr = "IHDR";
    Be32(ihdr, width);
    Be32(ihdr, height);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    Chunk(png, ihdr);
    Chunk(png, std::string("IDAT\x78\x9c\x01\x00", 8));
    return png;
}

// A real PNG of `width` x `height`, as the texture tool writes them.
std::string PngBytes(int width, int height) {
    tools::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * height * 4, 200);
    const fs::path path = fs::temp_directory_path() / ("talvo-png-" + std::to_string(getpid()) + ".png");
    std::string bytes;
    if (tools::WritePng(path.string(), image, nullptr)) bytes = Slurp(path);
    fs::remove(path);
    return bytes;
}

std::string GlyphText() { return Slurp(fs::path(TALVO_SOURCE_DIR) / "data/textures/debugfont.txt"); }

// The runner's thread allocates from the console's heap: a dump's 4 MB of empty starting state
// is made on disk, not in memory. Contents starting with kGsDump are a GS dump of the records
// that follow: the header and empty starting state, then the records.
const std::string kGsDump = "@gs-dump:";

void PutFile(const fs::path& p, const std::string& bytes) {
    if (bytes.rfind(kGsDump, 0) != 0) return Put(p, bytes);
    Put(p, "GSDUMP01");
    fs::resize_file(p, 8 + 4 * 1024 * 1024 + 256 * 8 + 7 * 8);
    std::ofstream(p, std::ios::binary | std::ios::app) << bytes.substr(kGsDump.size());
}

std::string GsDump(const std::string& records) { return kGsDump + records; }

std::string Le(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
}

class ToolHostileInput : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("talvo-hostile-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_ / "ro", fs::perms::owner_all, ec);
        fs::remove_all(dir_);
    }
    fs::path P(const std::string& name) const { return dir_ / name; }
    size_t FilesIn(const fs::path& d) const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(d)) n += e.is_regular_file() || e.is_symlink() ? 1 : 0;
        return n;
    }
    fs::path dir_;
};

const char* const kTools[] = {
    "rsrctool",  "dbtool",    "texturetool", "wavetool", "templatetool", "modeltool", "qflgen",
    "playergen", "gsreplay",  "animtool",    "herogen",  "landtool",     "leveltool", "lighttool",
    "soundgen",  "soundtool", "scenetool",   "fonttool", "movietool",    "moviegen",  "icongen"};

TEST_F(ToolHostileInput, EveryToolAnswersHelpAndVersionAndRefusesUnknownOptions) {
    for (const char* tool : kTools) {
        SCOPED_TRACE(tool);
        const RunResult help = Exec(Tool(tool) + " --help");
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("usage"), std::string::npos) << help.out;
        const RunResult version = Exec(Tool(tool) + " --version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.rfind(std::string(tool) + " ", 0), 0u) << version.out;
        EXPECT_EQ(Exec(Tool(tool)).status, 2);
    }
    Put(P("strings.txt"), "1\tn\ta\tb\tc\td\te\n");
    for (const std::string& args : std::vector<std::string>{
             "dbtool --bogus 1 " + Q(P("strings.txt")), "texturetool " + Q(P("t")) + " 1 --bogus",
             "modeltool --bogus 1 " + Q(P("x")), "templatetool " + Q(P("t")) + " 1 --bogus",
             "wavetool --bogus 1 1=" + Q(P("x")), "qflgen --bogus " + Q(dir_),
             "playergen --bogus " + Q(P("x")), "gsreplay --bogus", "herogen --bogus", "soundgen --bogus",
             "animtool --bogus 1 " + Q(P("x")), "landtool --bogus " + Q(P("x")),
             "leveltool --bogus " + Q(P("x")), "lighttool --bogus 1 " + Q(P("x")),
             "soundtool --bogus 1 " + Q(P("x")), "movietool --bogus 1 " + Q(P("x")), "moviegen --bogus",
             "icongen --bogus"}) {
        SCOPED_TRACE(args);
        const RunResult r = Exec(std::string(TALVO_BINARY_DIR) + "/tools/" + args);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("unknown option --bogus"), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists("--bogus.db"));
    EXPECT_FALSE(fs::exists("--bogus")) << "an option taken for the output file";
}

// One bad input per case: the exit status, and the texts the message must hold (the file, the
// reason). Nothing is written.
struct BadInput {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::string command;                                     // $D is the folder
    int status;
    std::vector<std::string> says;
};

std::string Expand(std::string text, const fs::path& dir) {
    for (size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, dir.string());
    return text;
}

TEST_F(ToolHostileInput, BadInputIsAMessageNamingTheFileNeverACrash) {
    const std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl stone\nf 1 2 3\n";
    const std::string mtl = "newmtl stone\nKd 1 1 1\n";
    std::string cutGlyphs = GlyphText();
    cutGlyphs.resize(cutGlyphs.size() - 20);
    std::string longName(70000, 'n');
    const std::string small = PngBytes(8, 8);
    const BadInput cases[] = {
        // texturetool
        {"pad below zero",
         {{"l.txt", "1 checker:8:2 rgb565 pad=-100\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "pad="}},
        {"huge checker",
         {{"l.txt", "1 checker:100000:8 rgb565\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "4096"}},
        {"sides over the engine's",
         {{"big.png", PngHeaderOnly(8192, 8192)}, {"l.txt", "1 big.png rgba32\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/big.png", "8192 x 8192", "4096"}},
        {"PNG header claiming 30000 x 30000",
         {{"big.png", PngHeaderOnly(30000, 30000)}, {"l.txt", "1 big.png rgba32\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/big.png", "30000 x 30000", "4096"}},
        {"texture neither square nor a power of two",
         {{"odd.png", PngBytes(100, 50)}, {"l.txt", "1 odd.png rgb565\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "$D/odd.png", "100 x 50", "power of two"}},
        {"row over 16,384 bytes",
         {{"wide.png", PngBytes(4096, 1)}, {"l.txt", "1 wide.png rgba32 pad=4\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "16388 bytes", "16384"}},
        {"colour key beyond the palette",
         {{"l.txt", "1 checker:8:2 p8 key=999\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "key="}},
        {"colour key on a 16-bit format",
         {{"l.txt", "1 checker:8:2 rgb565 key=3\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "colour key"}},
        {"negative rate",
         {{"l.txt", "1 checker:8:2 rgb565 rate=-1\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "rate="}},
        {"mip distance nan",
         {{"l.txt", "1 checker:8:2 rgb565 mip=nan\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "mip="}},
        {"texture unit twice",
         {{"s.png", small}, {"l.txt", "1 s.png rgb565\n1 s.png rgb565\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/l.txt:2:", "twice"}},
        {"texture list a folder",
         {{"folder/x", ""}},
         "texturetool $D/t 1 $D/folder",
         1,
         {"$D/folder", "Is a directory"}},
        {"texture list missing", {}, "texturetool $D/t 1 $D/none.txt", 1, {"$D/none.txt", "No such file"}},
        {"cut glyph file",
         {{"cut.txt", cutGlyphs}},
         "texturetool font $D/cut.txt $D/font.png",
         1,
         {"$D/cut.txt", "seven rows"}},
        {"cut glyph file in a list",
         {{"cut.txt", cutGlyphs}, {"l.txt", "1 font:cut.txt p8\n"}},
         "texturetool $D/t 1 $D/l.txt",
         1,
         {"$D/cut.txt", "seven rows"}},
        // templatetool
        {"template name of 70,000 characters",
         {{"t.txt", "template 1 \"" + longName + "\" class 0x10005\n  params 5\nend\n"}},
         "templatetool $D/t 1 $D/t.txt",
         1,
         {"$D/t.txt", "line 1", "65,535"}},
        {"params 4000000000",
         {{"t.txt", "template 1 \"a\" class 0x10005\n  params 4000000000\nend\n"}},
         "templatetool $D/t 1 $D/t.txt",
         1,
         {"$D/t.txt", "line 3", "0x10005 has 5"}},
        {"parameter count not its class's",
         {{"t.txt", "template 1 \"a\" class 0x10005\n  params 6\nend\n"}},
         "templatetool $D/t 1 $D/t.txt",
         1,
         {"$D/t.txt", "line 3", "has 6 parameters"}},
        {"no such class",
         {{"t.txt", "template 1 \"a\" class 0x7FFFFFFF\n  params 0\nend\n"}},
         "templatetool $D/t 1 $D/t.txt",
         1,
         {"$D/t.txt", "line 1", "no class 0x7FFFFFFF"}},
        {"list of a parameter that is no list",
         {{"t.txt", "template 1 \"a\" class 0x1012F\n  params 21\n  list SoundInformation 1 2\nend\n"}},
         "templatetool $D/t 1 $D/t.txt",
         1,
         {"$D/t.txt", "line 3", "'SoundInformation' is not a list"}},
        {"list given twice",
         {{"t.txt",
           "template 1 \"a\" class 0x1012F\n  params 21\n  list PlayerLandSound 1\n"
           "  list PlayerLandSound 2\nend\n"}},
         "templatetool $D/t 1 $D/t.txt",
         1,
         {"$D/t.txt", "line 4", "given twice"}},
        {"list element not a number",
         {{"t.txt", "template 1 \"a\" class 0x1012F\n  params 21\n  list PlayerLandSound 1 x\nend\n"}},
         "templatetool $D/t 1 $D/t.txt",
         1,
         {"$D/t.txt", "line 3", "not a number: 'x'"}},
        {"set of a key the class does not have",
         {{"t.txt", "template 1 \"a\" class 0x10005\n  params 5\n  set NoSuchKey 1\nend\n"}},
         "templatetool $D/t 1 $D/t.txt",
         1,
         {"$D/t.txt", "line 3", "no parameter 'NoSuchKey'"}},
        {"set without a number",
         {{"t.txt", "template 1 \"a\" class 0x1000E\n  params 162\n  set WalkAnim walk\nend\n"}},
         "templatetool $D/t 1 $D/t.txt",
         1,
         {"$D/t.txt", "line 3", "not a number"}},
        // playergen
        {"a transition row of 22 values",
         {{"s.txt", "transitions 0: 0 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n"}},
         "playergen $D/s.txt $D/out.cpp",
         1,
         {"$D/s.txt:1", "23 values expected, 22 given"}},
        {"a state that runs beside itself",
         {{"s.txt", "transitions 1: 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"}},
         "playergen $D/s.txt $D/out.cpp",
         1,
         {"$D/s.txt:1", "diagonal"}},
        {"a state id past 22",
         {{"s.txt", "state 23 \"Extra\" primary 1 handlers Extra\n"}},
         "playergen $D/s.txt $D/out.cpp",
         1,
         {"$D/s.txt:1", "0 to 22"}},
        {"states missing",
         {{"s.txt", "state 0 \"Death\" primary 1 handlers Death\n"}},
         "playergen $D/s.txt $D/out.cpp",
         1,
         {"$D/s.txt", "state 1 is missing"}},
        {"template unit twice",
         {{"t.txt",
           "template 4 \"a\" class 0x10005\n params 5\nend\ntemplate 004 \"b\" class 0x10005\n params "
           "5\nend\n"}},
         "templatetool $D/t 1 $D/t.txt",
         1,
         {"$D/t.txt", "line 4", "twice"}},
        {"template file a folder",
         {{"folder/x", ""}},
         "templatetool $D/t 1 $D/folder",
         1,
         {"$D/folder", "Is a directory"}},
        // gsreplay
        {"DMA address outside console memory",
         {{"d",
           GsDump("P" + Le(0x1000A010, 4) + Le(0x7FFF0000, 8) + "P" + Le(0x1000A000, 4) + Le(0x100, 8))}},
         "gsreplay $D/d",
         1,
         {"$D/d", "0x1000a010", "not a GS register"}},
        {"packet of 0xFFFFFFFF quadwords",
         {{"d", GsDump("G\x02" + Le(0xFFFFFFFF, 4) + "V")}},
         "gsreplay $D/d",
         1,
         {"$D/d", "4294967295 quadwords"}},
        {"output folder a file",
         {{"d", GsDump("V")}, {"file", "x"}},
         "gsreplay $D/d $D/file",
         1,
         {"$D/file", "Not a directory"}},
        {"output folder not writable",
         {{"d", GsDump("V")}},
         "gsreplay $D/d /proc/self",
         1,
         {"/proc/self/frame-000001.png"}},
        {"dump missing", {}, "gsreplay $D/none", 1, {"$D/none", "No such file"}},
        // qflgen: a cut landscape line (the copied tables are adjusted below)
        {"short landtypes line",
         {{"src/landtypes.txt", "\"Normal\"\n"}},
         "qflgen $D/src $D/out",
         1,
         {"$D/src/landtypes.txt:1:", "colour"}},
        // wavetool
        {"unit 5x",
         {{"w.txt", "channels 1\nrate 1\nformat s8\n1\n"}},
         "wavetool $D/w 1 5x=$D/w.txt",
         2,
         {"5x="}},
        {"waveform unit twice",
         {{"w.txt", "channels 1\nrate 1\nformat s8\n1\n"}},
         "wavetool $D/w 1 1=$D/w.txt 1=$D/w.txt",
         1,
         {"$D/w.txt", "twice"}},
        {"waveform sample nan",
         {{"w.txt", "channels 1\nrate 1\nformat float\nnan\n"}},
         "wavetool $D/w 1 1=$D/w.txt",
         1,
         {"$D/w.txt", "line 4"}},
        {"waveform text a folder",
         {{"folder/x", ""}},
         "wavetool $D/w 1 1=$D/folder",
         1,
         {"$D/folder", "Is a directory"}},
        // modeltool
        {"mesh of /dev/zero",
         {{"l.txt", "1 /dev/zero\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "/dev/zero", "not a regular file"}},
        {"v nan",
         {{"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}, {"l.txt", "1 nan.obj\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "nan.obj", "not a finite position"}},
        {"scale nan",
         {{"a.obj", obj}, {"m.mtl", mtl}, {"l.txt", "1 a.obj scale=nan\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "scale="}},
        {"scale 0",
         {{"a.obj", obj}, {"m.mtl", mtl}, {"l.txt", "1 a.obj scale=0\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "scale="}},
        {"lower=70000",
         {{"a.obj", obj}, {"m.mtl", mtl}, {"l.txt", "1 a.obj lower=70000\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "lower="}},
        {"sphere of three numbers",
         {{"a.obj", obj}, {"m.mtl", mtl}, {"l.txt", "1 a.obj sphere=0:1:2\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "sphere= takes"}},
        {"flags=junk",
         {{"a.obj", obj}, {"m.mtl", mtl}, {"l.txt", "1 a.obj flags=junk\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "flags="}},
        {"unknown material",
         {{"a.obj", obj}, {"m.mtl", mtl}, {"l.txt", "1 a.obj tex:wood=16:2\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "a.obj", "no material 'wood'"}},
        {"model unit twice",
         {{"a.obj", obj}, {"m.mtl", mtl}, {"l.txt", "1 a.obj\n01 a.obj\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:2:", "twice"}},
        {"model list a folder",
         {{"folder/x", ""}},
         "modeltool $D/m 1 $D/folder",
         1,
         {"$D/folder", "Is a directory"}},
        {"cut glTF text",
         {{"cut.gltf", "{\"asset\": {\"version\": \"2.0\"},\n \"scenes\": [{\"nod"},
          {"l.txt", "1 cut.gltf\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "cut.gltf:2:", "not valid JSON"}},
        {"cut glTF buffer",
         {{"cut.gltf",
           "{\"buffers\": [{\"uri\": \"data:application/octet-stream;base64," + std::string(900, 'A')},
          {"l.txt", "1 cut.gltf\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"cut.gltf:1:", "not valid JSON (", "base64,AA...')"}},
        {"cut binary glTF",
         {{"cut.glb", std::string("glTF\x02\0\0\0\x00\x10\0\0", 12) + std::string(100, '\0')},
          {"l.txt", "1 cut.glb\n"}},
         "modeltool $D/m 1 $D/l.txt",
         1,
         {"$D/l.txt:1:", "cut.glb", "claims 4096 bytes", "ends after 112"}},
        {"cut glTF character",
         {{"cut.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": ["},
          {"l.txt", "character 1 cut.gltf\n"}},
         "animtool $D/a 19 $D/l.txt",
         1,
         {"cut.gltf:1:", "not valid JSON"}},
        // dbtool
        {"a sixth text",
         {{"s.txt", "1\tn\ta\tb\tc\td\te\tf\n"}},
         "dbtool $D/s 1 $D/s.txt",
         1,
         {"$D/s.txt:1:", "five texts"}},
        {"string unit twice",
         {{"s.txt", "1\tn\ta\tb\tc\td\te\n001\tm\ta\tb\tc\td\te\n"}},
         "dbtool $D/s 1 $D/s.txt",
         1,
         {"$D/s.txt:2:", "twice"}},
        // fonttool
        {"font file that is no font",
         {{"f.ttf", "not a font at all"}},
         "fonttool $D/f.ttf 20 $D/f.png",
         1,
         {"$D/f.ttf", "not a font"}},
        {"font size out of range", {{"f.ttf", "x"}}, "fonttool $D/f.ttf 500 $D/f.png", 2, {"pixel size"}},
        {"font sheet too narrow",
         {},
         "fonttool --width 48 /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 20 $D/f.png",
         2,
         {"--width"}},
        // scenetool
        {"scene description that is no JSON",
         {{"s.json", "{\"scenes\": ["}},
         "scenetool $D/s 1 $D/s.json",
         1,
         {"$D/s.json:1:13:", "not valid JSON"}},
        {"scene event of no known type",
         {{"s.json", R"({"scenes": [{"unit": 1, "actors": [{"id": 1, "instance": 1,
            "events": [{"type": "jump", "time": 0}]}]}]})"}},
         "scenetool $D/s 1 $D/s.json",
         1,
         {"$D/s.json", "scenes[0].actors[0].events[0].type", "not a known event type"}},
        {"scene unit given twice",
         {{"s.json", R"({"scenes": [{"unit": 4}, {"unit": 4}]})"}},
         "scenetool $D/s 1 $D/s.json",
         1,
         {"scenes[1].unit", "also the unit of scenes[0]"}},
        {"scene attach to an actor it lacks",
         {{"s.json", R"({"scenes": [{"unit": 1, "actors": [{"id": 1, "instance": 1,
            "events": [{"type": "attach", "time": 1, "actor": 2}]}]}]})"}},
         "scenetool $D/s 1 $D/s.json",
         1,
         {"events[0].actor", "names no actor"}},
        {"scene actor id given twice",
         {{"s.json",
           R"({"scenes": [{"unit": 1, "actors": [{"id": 3, "instance": 1}, {"id": 3, "instance": 2}]}]})"}},
         "scenetool $D/s 1 $D/s.json",
         1,
         {"scenes[0].actors[1].id", "another actor"}},
        {"scene name over 31 characters",
         {{"s.json", R"({"scenes": [{"unit": 1, "name": "a name of more than thirty-one characters"}]})"}},
         "scenetool $D/s 1 $D/s.json",
         1,
         {"scenes[0].name", "longer than 31"}},
        {"scene time not a number",
         {{"s.json", R"({"scenes": [{"unit": 1, "actors": [{"id": 1, "instance": 1,
            "events": [{"type": "chapter", "time": "soon"}]}]}]})"}},
         "scenetool $D/s 1 $D/s.json",
         1,
         {"events[0].time", "not a finite number"}},
        {"scene key with an unknown key",
         {{"s.json", R"({"scenes": [{"unit": 1, "actors": [{"id": 1, "instance": 1,
            "events": [{"type": "key", "time": 0, "rotation": [0, 0, 0]}]}]}]})"}},
         "scenetool $D/s 1 $D/s.json",
         1,
         {"events[0].rotation", "not a known key"}},
        {"scene message number out of range",
         {{"s.json", R"({"scenes": [{"unit": 1, "actors": [{"id": 1, "instance": 1,
            "events": [{"type": "message", "time": 0, "message": 70000}]}]}]})"}},
         "scenetool $D/s 1 $D/s.json",
         1,
         {"events[0].message", "out of range"}},
        // Devices and folders are never read as inputs, whatever they would give.
        {"strings from a device", {}, "dbtool $D/s 3 /dev/zero", 1, {"/dev/zero: not a regular file"}},
        {"animation list from a device",
         {},
         "animtool $D/a 19 /dev/zero",
         1,
         {"/dev/zero: not a regular file"}},
        {"animation list a folder",
         {{"folder/x", ""}},
         "animtool $D/a 19 $D/folder",
         1,
         {"$D/folder", "Is a directory"}},
        {"resource from a device",
         {},
         "rsrctool build $D/c 1:1=/dev/zero",
         1,
         {"/dev/zero: not a regular file"}},
        {"dump from a device", {}, "gsreplay /dev/zero", 1, {"/dev/zero: not a regular file"}},
        // An empty output path is a usage error, not a hidden file in the current folder.
        {"empty output path", {{"l.txt", "\n"}}, "animtool '' 19 $D/l.txt", 2, {"argument 1 is empty"}},
        {"empty database base", {{"l.txt", "\n"}}, "texturetool '' 1 $D/l.txt", 2, {"argument 1 is empty"}},
        // leveltool: a database path that climbs out of the disc.
        {"database off the disc",
         {{"l.json",
           R"({"name": "x", "width": 1, "height": 1, "databases": ["../../../../outside/MODELS.db"]})"}},
         "leveltool --disc $D/disc $D/disc/English/Levels/x.lvl $D/l.json",
         1,
         {"$D/l.json", "../../../../outside/MODELS.db", "leaves the disc"}},
        // A syntax error is placed by line and column, in the level and in its landscape file.
        {"level description with a missing comma",
         {{"l.json", "{\"name\": \"x\",\n  \"width\": 1\n  \"height\": 1}"}},
         "leveltool --disc $D/disc $D/disc/English/Levels/x.lvl $D/l.json",
         1,
         {"$D/l.json:3:10:", "unexpected string literal"}},
        {"landscape file cut short",
         {{"l.json",
           R"({"name": "x", "width": 1, "height": 1, "databases": ["a.db"], "landscape": "land.json"})"},
          {"land.json", "{\"layers\": [\n"}},
         "leveltool --disc $D/disc $D/disc/English/Levels/x.lvl $D/l.json",
         1,
         {"land.json:2:1:", "not valid JSON"}},
        {"landscape description cut short",
         {{"land.json", "{\"layers\": ["}},
         "landtool $D/land.json $D/o",
         1,
         {"$D/land.json:1:13:", "not valid JSON"}},
        // movietool
        {"movie picture not in macroblocks",
         {{"f0.png", small}, {"m.txt", "movie 1 f%d.png count=1\n"}},
         "movietool $D/m 30 $D/m.txt",
         1,
         {"$D/f0.png", "8 x 8", "multiples of 16"}},
        {"movie picture missing",
         {{"f0.png", PngBytes(16, 16)}, {"m.txt", "movie 1 f%d.png count=2\n"}},
         "movietool $D/m 30 $D/m.txt",
         1,
         {"$D/f1.png"}},
        {"movie pictures of two sizes",
         {{"f0.png", PngBytes(16, 16)}, {"f1.png", PngBytes(32, 16)}, {"m.txt", "movie 1 f%d.png count=2\n"}},
         "movietool $D/m 30 $D/m.txt",
         1,
         {"$D/f1.png", "picture 2 is 32 x 16"}},
        {"movie pattern without a number",
         {{"m.txt", "movie 1 f%s.png count=2\n"}},
         "movietool $D/m 30 $D/m.txt",
         1,
         {"$D/m.txt:1:", "one %d"}},
        {"movie without a count",
         {{"m.txt", "movie 1 f%d.png\n"}},
         "movietool $D/m 30 $D/m.txt",
         1,
         {"$D/m.txt:1:", "count=N"}},
        {"video file that is not a video",
         {{"v.m2v", "no pictures here\n"}, {"m.txt", "video 1 v.m2v\n"}},
         "movietool $D/m 30 $D/m.txt",
         1,
         {"$D/m.txt:1:", "$D/v.m2v"}},
        {"video size not in macroblocks",
         {{"m.txt", "video 1 v.m2v size=40x32\n"}},
         "movietool $D/m 30 $D/m.txt",
         1,
         {"$D/m.txt:1:", "size=40x32", "multiples of 16"}},
        {"movie quantiser out of range",
         {{"m.txt", "movie 1 f%d.png count=1 quantiser=40\n"}},
         "movietool $D/m 30 $D/m.txt",
         1,
         {"$D/m.txt:1:", "quantiser=40"}},
    };
    const fs::path tables = fs::path(TALVO_SOURCE_DIR) / "Game/GeneratedFiles/Source";
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path d = dir_ / "case";
        fs::remove_all(d);
        fs::create_directories(d);
        if (c.command.rfind("qflgen", 0) == 0) fs::copy(tables, d / "src");
        for (const auto& [name, bytes] : c.files) {
            fs::create_directories((d / name).parent_path());
            PutFile(d / name, bytes);
        }
        const size_t before = FilesIn(d);
        const RunResult r = Exec(std::string(TALVO_BINARY_DIR) + "/tools/" + Expand(c.command, d));
        EXPECT_EQ(r.status, c.status) << r.out;
        for (const std::string& say : c.says)
            EXPECT_NE(r.out.find(Expand(say, d)), std::string::npos) << r.out;
        EXPECT_EQ(FilesIn(d), before) << "nothing is written";
        EXPECT_FALSE(fs::exists(d / "out")) << "qflgen writes nothing";
    }
}

TEST_F(ToolHostileInput, NumbersAreDecimal) {
    Put(P("l.txt"), "010 checker:8:2 rgb565\n");
    ASSERT_EQ(Exec(Tool("texturetool") + " " + Q(P("t")) + " 010 " + Q(P("l.txt"))).status, 0);
    EXPECT_EQ(Slurp(P("t.db")), "version 1.1\nid 10\n");
    tools::RsrcContainerReader textures;
    ASSERT_TRUE(textures.Load(P("t.tdu").string(), nullptr));
    EXPECT_GE(textures.Find(tools::kTextureResourceType, 10), 0);

    Put(P("w.txt"), "channels 1\nrate 010\nformat s8\n1\n");
    ASSERT_EQ(Exec(Tool("wavetool") + " " + Q(P("w")) + " 010 010=" + Q(P("w.txt"))).status, 0);
    EXPECT_EQ(Slurp(P("w.db")), "version 1.1\nid 10\n");
    tools::RsrcContainerReader waves;
    ASSERT_TRUE(waves.Load(P("w.wdu").string(), nullptr));
    const int wave = waves.Find(tools::kWaveformResourceType, 10);
    ASSERT_GE(wave, 0);
    const Bytes bytes = waves.Raw(static_cast<size_t>(wave));
    // name "w", two empty texts around 8 bytes, another empty text, then channels and rate
    ASSERT_GE(bytes.size(), 23u);
    EXPECT_EQ(bytes[19], 10) << "rate 010 is ten";

    Put(P("t.txt"), "template 010 \"a\" class 0x10005\n  params 05\n  values 010 0x10\nend\n");
    ASSERT_EQ(Exec(Tool("templatetool") + " " + Q(P("o")) + " 010 " + Q(P("t.txt"))).status, 0);
    tools::RsrcContainerReader templates;
    ASSERT_TRUE(templates.Load(P("o.odu").string(), nullptr));
    const int t = templates.Find(0x102, 10);
    ASSERT_GE(t, 0);
    const Bytes record = templates.Raw(static_cast<size_t>(t));
    ASSERT_GE(record.size(), 8u * 4);
    const size_t values = record.size() - 5 * 4;  // five parameter words at the end
    EXPECT_EQ(record[values], 10);
    EXPECT_EQ(record[values + 4], 16);

    Put(P("a.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    Put(P("m.txt"), "010 a.obj lower=010\n");
    ASSERT_EQ(Exec(Tool("modeltool") + " " + Q(P("m")) + " 010 " + Q(P("m.txt"))).status, 0);
    tools::RsrcContainerReader models;
    ASSERT_TRUE(models.Load(P("m.mdu").string(), nullptr));
    const int s = models.Find(519, 10);
    ASSERT_GE(s, 0);
    EXPECT_EQ(models.Raw(static_cast<size_t>(s))[0], 10) << "lower=010 is unit ten";
}

TEST_F(ToolHostileInput, OutputsAreWholeOrUntouched) {
    Put(P("glyphs.txt"), GlyphText());
    const std::string texturetool = Tool("texturetool");
    ASSERT_EQ(Exec(texturetool + " font " + Q(P("glyphs.txt")) + " " + Q(P("font.png"))).status, 0);
    ASSERT_EQ(Exec(texturetool + " glyphs " + Q(P("glyphs.txt")) + " " + Q(P("glyphs.cpp"))).status, 0);
    const std::string png = Slurp(P("font.png")), cpp = Slurp(P("glyphs.cpp"));
    ASSERT_FALSE(png.empty());
    ASSERT_NE(cpp.find("kTextBitmapGlyphs"), std::string::npos);

    // A failed write (the host refuses any byte) keeps the previous outputs as they were.
    for (const char* what : {" font ", " glyphs "}) {
        SCOPED_TRACE(what);
        const fs::path out = std::string(what) == " font " ? P("font.png") : P("glyphs.cpp");
        const RunResult r = Exec(Limited(0, texturetool + what + Q(P("glyphs.txt")) + " " + Q(out)));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(out.string() + ": File too large"), std::string::npos) << r.out;
    }
    // A bad glyph file keeps the previous PNG too.
    Put(P("bad.txt"), "32 .....\n");
    EXPECT_EQ(Exec(texturetool + " font " + Q(P("bad.txt")) + " " + Q(P("font.png"))).status, 1);
    EXPECT_EQ(Slurp(P("font.png")), png);
    EXPECT_EQ(Slurp(P("glyphs.cpp")), cpp);
    EXPECT_EQ(FilesIn(dir_), 4u) << "no leftovers";

    // Never through a symbolic link.
    Put(P("victim"), "keep me");
    fs::create_symlink(P("victim"), P("link.cpp"));
    const RunResult link = Exec(texturetool + " glyphs " + Q(P("glyphs.txt")) + " " + Q(P("link.cpp")));
    EXPECT_EQ(link.status, 1);
    EXPECT_NE(link.out.find("symbolic link"), std::string::npos) << link.out;
    EXPECT_EQ(Slurp(P("victim")), "keep me");
    // Nor in place of a device or a pipe.
    ASSERT_EQ(mkfifo(P("pipe.cpp").c_str(), 0600), 0);
    const RunResult pipe = Exec(texturetool + " glyphs " + Q(P("glyphs.txt")) + " " + Q(P("pipe.cpp")));
    EXPECT_EQ(pipe.status, 1);
    EXPECT_NE(pipe.out.find("not a regular file"), std::string::npos) << pipe.out;
    EXPECT_TRUE(fs::is_fifo(P("pipe.cpp")));

    // qflgen: a cut write keeps the previous registries.
    fs::create_directories(P("gen"));
    Put(P("gen/Registries.cpp"), "previous");
    const std::string tables = (fs::path(TALVO_SOURCE_DIR) / "Game/GeneratedFiles/Source").string();
    const RunResult cut = Exec(Limited(16, Tool("qflgen") + " " + Q(tables) + " " + Q(P("gen"))));
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find(P("gen/Registries.cpp").string() + ": File too large"), std::string::npos)
        << cut.out;
    EXPECT_EQ(Slurp(P("gen/Registries.cpp")), "previous");
    EXPECT_EQ(FilesIn(P("gen")), 1u);
    ASSERT_EQ(Exec(Tool("qflgen") + " " + Q(tables) + " " + Q(P("gen"))).status, 0);
    EXPECT_NE(Slurp(P("gen/Registries.cpp")).find("g_aObjectDefinitions"), std::string::npos);

    // A database tool's failed write keeps the previous database.
    Put(P("l.txt"), "1 checker:64:8 rgb32\n");
    ASSERT_EQ(Exec(texturetool + " " + Q(P("tex")) + " 1 " + Q(P("l.txt"))).status, 0);
    const std::string tdu = Slurp(P("tex.tdu"));
    Put(P("l.txt"), "1 checker:512:8 rgb32\n");
    const RunResult full = Exec(Limited(64, texturetool + " " + Q(P("tex")) + " 1 " + Q(P("l.txt"))));
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.out.find("File too large"), std::string::npos) << full.out;
    EXPECT_EQ(Slurp(P("tex.tdu")), tdu);
}

// Leftovers of a killed run, links planted at the temporary's name, signals in mid-write: the
// previous output stays whole, nothing is left behind, and a rewrite keeps the file's mode.
TEST_F(ToolHostileInput, InterruptedAndRepeatedWritesLeaveNothingBehind) {
    Put(P("glyphs.txt"), GlyphText());
    const std::string glyphs = Tool("texturetool") + " glyphs " + Q(P("glyphs.txt")) + " " + Q(P("g.cpp"));
    ASSERT_EQ(Exec(glyphs).status, 0);
    const std::string first = Slurp(P("g.cpp"));
    ASSERT_EQ(chmod(P("g.cpp").c_str(), 0600), 0);
    Put(P("victim"), "keep me");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link at the temporary's name" : "a leftover temporary");
        std::error_code ec;
        fs::remove(P(".g.cpp.new"), ec);
        if (link)
            fs::create_symlink(P("victim"), P(".g.cpp.new"));
        else
            Put(P(".g.cpp.new"), "left by kill -9");
        ASSERT_EQ(Exec(glyphs).status, 0);
        EXPECT_EQ(Slurp(P("g.cpp")), first);
        EXPECT_EQ(Slurp(P("victim")), "keep me");
        EXPECT_FALSE(fs::exists(fs::symlink_status(P(".g.cpp.new")))) << "temporary removed";
        struct stat st {};
        ASSERT_EQ(stat(P("g.cpp").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the mode survives a rewrite";
    }
    // A signal in mid-write removes the temporary and keeps the old file (a death test runs in a
    // process of its own: a plain fork would share the console heap with this one).
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string path = P("g.cpp").string();
        EXPECT_EXIT(
            {
                tools::ReplacingFile out;
                std::string error;
                if (!out.Open(path, &error)) _exit(3);
                out.Write("half a file", 11);
                raise(signal);
                _exit(4);
            },
            testing::KilledBySignal(signal), "");
        EXPECT_EQ(Slurp(P("g.cpp")), first);
        EXPECT_FALSE(fs::exists(fs::symlink_status(P(".g.cpp.new"))));
    }
    EXPECT_EQ(FilesIn(dir_), 3u);
}

TEST_F(ToolHostileInput, ReplayWritesItsFramesOrSaysWhyNot) {
    PutFile(P("d"), GsDump("VV"));
    const RunResult ok = Exec(Tool("gsreplay") + " " + Q(P("d")) + " " + Q(P("frames")));
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_TRUE(fs::exists(P("frames/frame-000002.png")));
    if (geteuid() != 0) {  // a read-only folder binds every user but the superuser
        fs::create_directories(P("ro"));
        fs::permissions(P("ro"), fs::perms::owner_read | fs::perms::owner_exec);
        const RunResult r = Exec(Tool("gsreplay") + " " + Q(P("d")) + " " + Q(P("ro")));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("Permission denied"), std::string::npos) << r.out;
    }
    PutFile(P("cut"), GsDump("G\x02" + Le(4, 4) + std::string(20, '\0')));
    const RunResult cut = Exec(Tool("gsreplay") + " " + Q(P("cut")));
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find(P("cut").string()), std::string::npos) << cut.out;
}

// A container whose one resource inflates to `plain` zero bytes.
Bytes Bomb(uint64_t plain) {
    z_stream zs{};
    deflateInit(&zs, 9);
    Bytes zeros(1 << 20, 0), stream;
    uint8_t out[65536];
    for (uint64_t done = 0; done < plain;) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(zeros.size(), plain - done));
        zs.next_in = zeros.data();
        zs.avail_in = static_cast<uInt>(step);
        done += step;
        do {
            zs.next_out = out;
            zs.avail_out = sizeof out;
            deflate(&zs, done == plain ? Z_FINISH : Z_NO_FLUSH);
            stream.insert(stream.end(), out, out + (sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return tools::BuildContainer({{7, 1, 0, stream, false, false}});
}

TEST_F(ToolHostileInput, ExtractInflatesIntoTheFileNotIntoMemory) {
    const Bytes bomb = Bomb(320ull << 20);
    Put(P("bomb"), std::string(bomb.begin(), bomb.end()));
    // The tool's own peak, measured by GNU time: a process forked from this one starts with this
    // one's peak, which a suite run whole (and a sanitized one) takes past the bound by itself.
    auto peakKb = [&] {
        std::ifstream in(P("rss"));
        long kb = -1;
        in >> kb;
        return kb;
    };
    const std::string time = "/usr/bin/time -q -f %M -o " + Q(P("rss")) + " ";
    const RunResult refused = Exec(time + Tool("rsrctool") + " extract " + Q(P("bomb")) + " " + Q(P("out")) +
                                   " -z --max-bytes 300000000");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("--max-bytes"), std::string::npos) << refused.out;
    const long refusedKb = peakKb();
    EXPECT_GT(refusedKb, 0);
    EXPECT_LT(refusedKb, 100 * 1024) << "kB at most, of an extract that inflates 300 MB";
    EXPECT_TRUE(fs::is_empty(P("out"))) << "the cut resource is not left behind";

    const RunResult whole =
        Exec(time + Tool("rsrctool") + " extract " + Q(P("bomb")) + " " + Q(P("out")) + " -z");
    EXPECT_EQ(whole.status, 0) << whole.out;
    const long wholeKb = peakKb();
    EXPECT_GT(wholeKb, 0);
    EXPECT_LT(wholeKb, 100 * 1024);
    EXPECT_EQ(fs::file_size(P("out/7_1_0.bin")), 320ull << 20);
}

}  // namespace toolhostileinputtest_cpp
}  // namespace
