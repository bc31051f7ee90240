// The print host as the spooler: a job goes to the printer's port (a file,
// a device, a network printer) or to standard output exactly as it goes to
// -o FILE; a failure on the way out names the port and exits 7; printers
// are listed and removed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <thread>

#include "hostfixture.h"

using namespace hosttest;

namespace {

std::string FreshRoot(const std::string& name) { return NewDir("root-port-" + name); }

// The script path must stay at index 1, because the standard output check below takes kJob[1] to
// build a job without -q.
const std::vector<std::string> kJob = {"--script", std::string(NARVO_SAMPLES) + "/sample.script", "-q"};

// `head` is taken by value, so appending does not touch the caller's list. Passing a `tail`
// replaces kJob completely.
std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail = kJob) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The job's bytes as -o FILE gets them.
std::string Reference(const std::string& root, const std::string& printer) {
    // The reference is made with the same printer that the job under test uses, so the two streams
    // differ in nothing but where they are sent.
    const std::string out = NewDir("port-ref-" + printer) + "/ref.prn";
    ProgramRun run = RunProgram(root, Args({"print", printer, "-o", out}));
    EXPECT_EQ(run.code, 0) << run.err;
    std::string bytes = ReadFile(out);
    // Guards the comparisons that use this result: two empty streams would otherwise count as
    // equal. EXPECT is used because a fatal ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_GT(bytes.size(), 100u);
    return bytes;
}

bool Install(const std::string& root, const std::string& printer, const std::string& port) {
    std::vector<std::string> args = {"install", printer, "--description", SamplesDir() + "/sample.pdd"};
    // With an empty port the option is left off and the printer gets the default, FILE:, which
    // needs -o at print time.
    if (!port.empty()) args.insert(args.end(), {"--port", port});
    ProgramRun run = RunProgram(root, args);
    EXPECT_EQ(run.code, 0) << run.err;
    return run.code == 0;
}

// A loopback TCP listener on a port of its own. It takes one connection and
// reads it to the end, or only the first `keep` bytes before closing.
class Listener {
public:
    // With `listen` false the socket is bound but does not accept connections, so connecting is
    // refused, and the binding keeps other programs from taking the port meanwhile.
    explicit Listener(bool listen = true) {
        // SOCK_CLOEXEC closes the socket in the program that RunProgram starts; otherwise that
        // program would hold a copy of the listener.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port was left at 0, so bind picks a free one and getsockname reads back which. The
        // tests are chained with ||, so a failed step skips the later ones. ADD_FAILURE is used
        // because a constructor cannot hold a fatal ASSERT.
        if (fd_ < 0 || ::bind(fd_, (sockaddr*)&a, sizeof a) != 0 || ::getsockname(fd_, (sockaddr*)&a, &len) != 0 ||
            (listen && ::listen(fd_, 1) != 0))
            ADD_FAILURE() << "no loopback listener";
        port_ = ntohs(a.sin_port);
    }
    ~Listener() {
        // The thread must end before the descriptor it uses in accept is closed, and destroying a
        // std::thread that is still joinable would end the whole process.
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    std::string url() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    // Starts the thread for one connection; a negative `keep` reads until the sender closes. The
    // thread holds `this`, so the object has to stay where it is until join. Call join before
    // serving again, since assigning to a joinable thread ends the process.
    void serve(long keep = -1) {
        thread_ = std::thread([this, keep] {
            // The constructor has already called listen, so a client that connects before the
            // thread gets here waits in the queue and is not refused.
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            for (;;) {
                size_t want = sizeof buf;
                // Cuts the request down to what is still wanted. With keep = 16 the first recv
                // asks for 16 bytes, not 4096; if 10 arrive, the next asks for 6, and then `want`
                // is 0 and the loop ends.
                if (keep >= 0 && (long)received.size() + (long)want > keep) want = (size_t)(keep - (long)received.size());
                if (want == 0) break;
                ssize_t n = ::recv(c, buf, want, 0);
                // 0 means the sender has closed its side and a negative value is an error; both
                // end the reading with what has arrived.
                if (n <= 0) break;
                received.append(buf, (size_t)n);
            }
            ::close(c);
        });
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // Filled by the thread without a lock, so read it only after join().
    std::string received;

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// ---- reading port names ---------------------------------------------------------------------------

TEST(HostPorts, PortNames) {
    const std::string root = PLAT_GetRoot();
    // A socket name without a port gets 9100, the scheme is matched in either case, and the
    // brackets of an IPv6 address are dropped. The port has to be a number in range: 0, 70000 and
    // the service name lpd are refused. FILE: is no destination in itself, so it is refused here
    // as well.
    struct Case {
        std::string name;
        bool ok;
        HOSTPORTKIND kind;
        std::string where;  // path, or host:service
    } cases[] = {
        {"socket://printer.example", true, HOSTPORT_SOCKET, "printer.example:9100"},
        {"socket://10.0.0.5:9101/", true, HOSTPORT_SOCKET, "10.0.0.5:9101"},
        {"SOCKET://[::1]:631", true, HOSTPORT_SOCKET, "::1:631"},
        {"socket://", false, HOSTPORT_SOCKET, ""},
        {"socket://host:0", false, HOSTPORT_SOCKET, ""},
        {"socket://host:70000", false, HOSTPORT_SOCKET, ""},
        {"socket://host:lpd", false, HOSTPORT_SOCKET, ""},
        {"FILE:", false, HOSTPORT_FILE, ""},
        {"file:", false, HOSTPORT_FILE, ""},
        {"/dev/null", true, HOSTPORT_DEVICE, "/dev/null"},
        {"/dev/usb/narvo-lp9", true, HOSTPORT_DEVICE, "/dev/usb/narvo-lp9"},
        {"/tmp/narvo-port/a.prn", true, HOSTPORT_FILE, "/tmp/narvo-port/a.prn"},
        {"C:\\OUT\\A.PRN", true, HOSTPORT_FILE, root + "/c/OUT/A.PRN"},
        {"LPT1:", true, HOSTPORT_FILE, root + "/spool/ports/LPT1"},
    };
    for (const Case& c : cases) {
        HOSTPORT port;
        HOSTERROR e;
        BOOL ok = HOST_ParsePort(c.name, &port, &e);
        EXPECT_EQ(ok != FALSE, c.ok) << c.name << ": " << e.message;
        // A refused name is checked for its exit code only, as nothing is promised about the
        // fields of `port`.
        if (!c.ok) {
            EXPECT_EQ(e.code, HOSTEXIT_USAGE) << c.name;
            continue;
        }
        EXPECT_EQ(port.kind, c.kind) << c.name;
        EXPECT_EQ(port.kind == HOSTPORT_SOCKET ? port.host + ":" + port.service : port.path, c.where) << c.name;
    }
    // What a new printer stores: a relative path is made absolute.
    struct Stored {
        // Making the path absolute, with its .. resolved, keeps the port independent of the folder
        // a later print run starts in. LPT1: is stored as given and becomes a path only when the
        // port is parsed.
        std::string given, stored;
        bool ok;
    } stored[] = {
        {"", "FILE:", true},
        {"jobs/p.prn", std::filesystem::current_path().string() + "/jobs/p.prn", true},
        {"./jobs/../q.prn", std::filesystem::current_path().string() + "/q.prn", true},
        {"/srv/out.prn", "/srv/out.prn", true},
        {"LPT1:", "LPT1:", true},
        {"socket://printer:9101", "socket://printer:9101", true},
        {"socket://:9101", "", false},
    };
    for (const Stored& c : stored) {
        std::string out;
        HOSTERROR e;
        EXPECT_EQ(HOST_InstallPort(c.given, &out, &e) != FALSE, c.ok) << c.given;
        if (c.ok) EXPECT_EQ(out, c.stored) << c.given;
    }
    EXPECT_EQ(HOST_OutputPort("-").kind, HOSTPORT_STDOUT);
    EXPECT_EQ(HOST_OutputPort("/dev/null").kind, HOSTPORT_DEVICE);
    EXPECT_EQ(HOST_OutputPort("out.prn").kind, HOSTPORT_FILE);
}

// ---- where the job goes -----------------------------------------------------------------------------

TEST(HostPorts, AJobArrivesAtEachPortAsAtAnOutputFile) {
    const std::string root = FreshRoot("arrive"), dir = NewDir("port-arrive");
    // A file port (its folder is made), a device (a pipe read as it is
    // written) and a network printer.
    const std::string file = dir + "/jobs/p.prn", fifo = dir + "/lp0";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Listener printer;
    ASSERT_TRUE(Install(root, "File Port", file));
    ASSERT_TRUE(Install(root, "Device Port", fifo));
    ASSERT_TRUE(Install(root, "Net Port", printer.url()));

    // Made with -o, so the file at the port itself is not written until the next run.
    const std::string want = Reference(root, "File Port");
    ProgramRun run = RunProgram(root, Args({"print", "File Port"}));
    ASSERT_EQ(run.code, 0) << run.err;
    // Compared with == inside EXPECT_TRUE, so a mismatch does not pour two binary streams into the
    // test log.
    EXPECT_TRUE(ReadFile(file) == want);
    EXPECT_FALSE(Exists(file + ".partial"));

    // Standard output takes the job; the messages go to standard error.
    run = RunProgram(root, Args({"print", "File Port", "-o", "-"}, {"--script", kJob[1]}));
    // This run passes the script without -q, so there is a message to place: it must turn up on
    // standard error and leave the bytes on standard output equal to the reference.
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out == want) << run.out.size() << " bytes";
    EXPECT_NE(run.err.find("printed 1 page on File Port into standard output"), std::string::npos) << run.err;

    std::string fromDevice;
    // Opening a pipe for reading blocks until a writer opens it, so the read needs its own thread,
    // started before the program. ReadFile returns when the writer closes, and join must come
    // before `fromDevice` is looked at.
    std::thread reader([&] { fromDevice = ReadFile(fifo); });
    run = RunProgram(root, Args({"print", "Device Port"}));
    reader.join();
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fromDevice == Reference(root, "Device Port"));

    printer.serve();
    run = RunProgram(root, Args({"print", "Net Port"}));
    printer.join();
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(printer.received == Reference(root, "Net Port")) << printer.received.size() << " bytes";

    // Nothing is left in the spooler's folder.
    std::error_code ec;
    const std::string spool = root + "/c/WINDOWS/system32/spool/PRINTERS";
    // With an error code passed in, a folder that does not exist gives an empty range, so the
    // check also passes when the spooler's folder was never made.
    for (const auto& f : std::filesystem::directory_iterator(spool, ec)) ADD_FAILURE() << f.path();
}

TEST(HostPorts, FailuresOnTheWayOutNameThePort) {
    const std::string root = FreshRoot("failures"), dir = NewDir("port-failures");
    // `refusing` only holds a port and never listens, while `closing` will accept one connection.
    Listener refusing(false), closing;
    const std::string file = dir + "/kept.prn";
    ASSERT_TRUE(Install(root, "Refused", refusing.url()));
    ASSERT_TRUE(Install(root, "Closing", closing.url()));
    ASSERT_TRUE(Install(root, "No Device", "/dev/narvo-no-such-lp"));
    ASSERT_TRUE(Install(root, "Asks", ""));

    struct Case {
        const char* what;
        std::string printer;
        int code;
        std::string message;
    } cases[] = {
        {"refused", "Refused", HOSTEXIT_OUTPUT, refusing.url() + ": connection refused"},
        {"closed early", "Closing", HOSTEXIT_OUTPUT,
         closing.url() + ": the printer closed the connection before the job was complete"},
        {"no device", "No Device", HOSTEXIT_OUTPUT, "/dev/narvo-no-such-lp: no such device"},
        {"FILE: asks for -o", "Asks", HOSTEXIT_USAGE, "printer Asks prints to FILE:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only this case needs a thread at the other end. Sixteen bytes are far fewer than a job
        // has, so the connection closes with most of it unsent.
        if (c.printer == "Closing") closing.serve(16);
        ProgramRun run = RunProgram(root, Args({"print", c.printer}));
        if (c.printer == "Closing") closing.join();
        EXPECT_EQ(run.code, c.code) << run.err;
        const std::string prefix = "narvo-print: " + c.message;
        EXPECT_EQ(run.err.compare(0, prefix.size(), prefix), 0) << run.err;
        // A single newline means the failure is reported in one line, with no second message from
        // a later step.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(closing.received.size(), 16u);
}

// ---- listing and removing printers ---------------------------------------------------------------------

TEST(HostPrintersList, ListRemoveAndTheOneThatStays) {
    const std::string root = FreshRoot("list"), out = NewDir("port-list") + "/out.prn";
    ASSERT_TRUE(Install(root, "First", ""));
    // The address is only stored and listed here; the one job printed on Second goes to a file
    // with -o.
    ASSERT_TRUE(Install(root, "Second", "socket://printer.example:9101"));
    const std::string driverDir = root + "/c/WINDOWS/system32/spool/drivers/w32x86/3";
    const std::string ini = root + "/c/WINDOWS/sample.INI";
    // Planted by the test under the description's base name, so that its survival and later
    // removal can be seen.
    WriteNativeFile(ini, "[SubFontCount]\nCount=0\n");

    ProgramRun run = RunProgram(root, {"list"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The fields are separated by tabs: printer, model, port, and the description's path in the
    // driver directory, not the path it was installed from.
    EXPECT_NE(run.out.find("First\tNarvo Demo Laser 60\tFILE:\t" + driverDir + "/sample.pdd\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Second\tNarvo Demo Laser 60\tsocket://printer.example:9101\t"), std::string::npos)
        << run.out;

    // The driver files and the INI file stay while Second uses them.
    run = RunProgram(root, {"remove", "First"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("deleted printer First"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(used by Second)"), std::string::npos) << run.out;
    EXPECT_TRUE(Exists(driverDir + "/sample.pdd"));
    EXPECT_TRUE(Exists(ini));
    run = RunProgram(root, {"list"});
    EXPECT_EQ(run.out.find("First"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Second\t"), std::string::npos) << run.out;
    run = RunProgram(root, Args({"print", "Second", "-o", out}));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(Exists(out));
    // Printing on the removed printer must fail even though its driver files are still there for
    // Second.
    EXPECT_EQ(RunProgram(root, Args({"print", "First", "-o", out})).code, HOSTEXIT_PRINTER);

    run = RunProgram(root, {"remove", "Nowhere"});
    EXPECT_EQ(run.code, HOSTEXIT_PRINTER);
    EXPECT_EQ(run.err, "narvo-print: no printer named Nowhere\n");

    // The last user takes them along.
    run = RunProgram(root, {"remove", "Second"});
    ASSERT_EQ(run.code, 0) << run.err;
    // With no printer left that uses them, the description, its plug-in, its included part and the
    // INI file all go.
    EXPECT_FALSE(Exists(driverDir + "/sample.pdd"));
    EXPECT_FALSE(Exists(driverDir + "/sample.DLL"));
    EXPECT_FALSE(Exists(driverDir + "/sampleinc.pdd"));
    EXPECT_FALSE(Exists(ini));
    run = RunProgram(root, {"list"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "");
    // A printer installed again afresh prints.
    ASSERT_TRUE(Install(root, "First", ""));
    // Shows that the removal left nothing behind that blocks the same name, and that the deleted
    // driver files are put back by the new installation.
    EXPECT_EQ(RunProgram(root, Args({"print", "First", "-o", out})).code, 0);
}

}  // namespace
