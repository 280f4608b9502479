// The window over a network line: "Сетевой порт…" after the port items, its
// dialog, and a read through ser2net (raw and telnet(rfc2217)) in front of
// the simulator's pseudo-terminal, as the user runs it. Only the boxes and
// the file dialog are scripted.

#include <gmock/gmock.h>

#include <QProgressBar>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "serial/line_address.h"
#include "simulator_ui_test.h"
#include "support/ser2net.h"
#include "support/sim_replies.h"
#include "ui/network_port_dialog.h"

namespace {

using ::testing::HasSubstr;

// Reads a device's archive through the main window over both kinds of network line and checks the
// dialog that takes the address. The parameterised fixture chains simulated device, ser2net and
// window, so a test only has to pick the device, apply the address and start the read. What the
// window then shows and writes is compared with the archive the simulator was given. The dialog
// test at the end uses neither the simulator nor ser2net and sets the fields directly.
constexpr int kDevice = 5;
constexpr const char* kReadDone = "Закончено чтение архива";

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct NetCase {
    const char* name;
    LineKind kind;
};

// googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const NetCase& c, std::ostream* os) { *os << c.name; }

class NetworkReadTest : public SimulatorUiTest, public ::testing::WithParamInterface<NetCase> {
  protected:
    // The order matters: the device is on the bus before the simulator starts, and ser2net is
    // built last because it needs the path of the pseudo-terminal. A skip returns from here at
    // once and leaves ser2net_ null.
    void SetUp() override {
        UiTest::SetUp();
        if (!net_test::Ser2net::Installed()) GTEST_SKIP() << "ser2net is not installed";
        device_ = &simulator_.GetBus().AddDevice(kDevice, archive_);
        StartSimulator();
        ser2net_ = std::make_unique<net_test::Ser2net>(folder_.path().toStdString(),
                                                       simulator_.PortPath());
        ASSERT_TRUE(ser2net_->Start());
    }
    void TearDown() override {
        // Null when SetUp skipped the test. Otherwise ser2net goes first, as it sits on the
        // simulator's pseudo-terminal.
        if (ser2net_) ser2net_->Stop();
        SimulatorUiTest::TearDown();
    }

    LineAddress Address() const {
        const bool raw = GetParam().kind == LineKind::Tcp;
        return {GetParam().kind, "127.0.0.1", raw ? ser2net_->RawPort() : ser2net_->TelnetPort()};
    }

    // Home goes to number 1 and each Down adds one, so number 5 takes four presses.
    void PickDevice(int number) {
        Form1->CBoxUstr->setFocus();
        QTest::keyClick(Form1->CBoxUstr, Qt::Key_Home);
        for (int i = 1; i < number; ++i) QTest::keyClick(Form1->CBoxUstr, Qt::Key_Down);
    }

    const sim::Archive archive_ = sim::GenerateArchive(26);
    sim::Device* device_ = nullptr;
    std::unique_ptr<net_test::Ser2net> ser2net_;
};

TEST_P(NetworkReadTest, ReadsOverTheNetworkLineAndNamesItInTheStatusBar) {
    PickDevice(kDevice);
    // The line settings and the short pause through the port dialogs, then
    // the network line in place of the serial port.
    OpenSimulatorPort();
    Form1->ApplyNetworkPort({Address(), 2000});
    ASSERT_TRUE(Form1->ComPort1.Connected()) << ::testing::PrintToString(messages.Texts());
    EXPECT_THAT(Form1->StatusPortText().toStdString(),
                HasSubstr(Address().Text() + ", 115200 8N1"));

    const std::string path = FilePath("net.dat");
    files.Choose(path);
    Form1->CreatFileClick(Form1->AOpenFile);
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);

    // Comparing the whole list also proves that no other box came up, neither on opening the line
    // nor during the read.
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Создан файл архива " + path, kReadDone}));
    EXPECT_TRUE(sim_test::HoldsWholeArchive(path, archive_));

    // The dialog offers the address used.
    Form1->NetworkDialog()->Show({Address(), 2000}, {Address()});
    EXPECT_EQ(Form1->NetworkDialog()->ComboHost->itemText(0).toStdString(), Address().Text());
}

TEST_P(NetworkReadTest, ALostConnectionShowsAsALostPort) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    Form1->ApplyNetworkPort({Address(), 2000});
    ASSERT_TRUE(Form1->ComPort1.Connected());
    const std::string path = FilePath("lost.dat");
    files.Choose(path);
    Form1->CreatFileClick(Form1->AOpenFile);
    const auto created = FileBytes(path);

    // Only ser2net goes; the window still holds the connection it opened, so the loss comes to
    // light in the read that follows.
    ser2net_->Stop();
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);

    const std::vector<std::string> texts = messages.Texts();
    EXPECT_THAT(texts, ::testing::Contains("Соединение с " + Address().Text() +
                                           " потеряно. Проверьте сеть и преобразователь, "
                                           "повторите команду."));
    EXPECT_THAT(texts.back(), HasSubstr(Address().Text()));
    // Written back as after a read whose first block failed: the ring as it
    // was, the next slot the first.
    auto expected = created;
    // The file is 1024 slots of 8 bytes and a 4-byte trailer, 8196 bytes in all. Creation fills it
    // with FF; the failed read leaves the 8192 ring bytes alone and turns the trailer from FF FF
    // FF FF to zeros.
    std::fill(expected.end() - 4, expected.end(), 0);
    EXPECT_EQ(FileBytes(path), expected);
    // rfind with position 0 matches only at the start, so whatever follows these words in the
    // status bar is left open.
    EXPECT_EQ(
        Form1->StatusPortText().toStdString().rfind("порт " + Address().Text() + " потерян", 0),
        0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, NetworkReadTest,
                         ::testing::Values(NetCase{"Raw", LineKind::Tcp},
                                           NetCase{"Rfc2217", LineKind::Rfc2217}),
                         [](const auto& info) { return std::string(info.param.name); });

class NetworkPortDialogTest : public UiTest {};

TEST_F(NetworkPortDialogTest, FollowsThePortItemsAndTakesOnlyAWholeAddress) {
    const QList<QAction*> items = Form1->N1->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[3], Form1->ANetworkPort);
    EXPECT_EQ(items[3]->text(), "Сетевой порт…");

    NetworkPortDialog& dialog = *Form1->NetworkDialog();
    // With an empty host accept() must refuse: the result stays other than Accepted and the reason
    // appears in the dialog itself.
    dialog.Show({{LineKind::Tcp, "", 4001}, 3000}, {});
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.LabelError->isHidden());
    EXPECT_THAT(dialog.LabelError->text().toStdString(), HasSubstr("не указан хост"));

    dialog.ComboKind->setCurrentIndex(1);
    // An IPv6 host is typed bare, and the address text puts it in brackets to keep its colons
    // apart from the one before the port.
    dialog.ComboHost->setEditText("::1");
    dialog.SpinPort->setValue(2217);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Settings().address.Text(), "rfc2217://[::1]:2217");
    // The time-out was not touched after Show, so the 3000 passed there must come back.
    EXPECT_EQ(dialog.Settings().netTimeoutMs, 3000);
}

}  // namespace
