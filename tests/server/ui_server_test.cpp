// The window with the shared history: the real main window reading the
// simulator over a pseudo-terminal with a server set, the server's setting
// refusing a password, and a device of the server opened in the viewer.
// The dialogs' answers are scripted; the server is the tests' own.

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "simulator_ui_test.h"
#include "ui/server_dialogs.h"
#include "ui/viewer.h"

namespace server_test {
namespace {

// Drives the real main window and the server's settings dialog, with the answers to the window's
// dialogs scripted through its hooks. A read from the simulator has to reach the database, and the
// same device, picked from the server's list with the reader's role, has to open in the viewer.
// The other tests cover a server that is away, none being set, the dialog's own checks and the
// file name given to a device's copy.
constexpr int kDevice = 1;

class WindowServerTest : public SimulatorUiTest {
  protected:
    void SetUp() override {
        // This goes straight to UiTest, past SimulatorUiTest, and the simulator is started below
        // once the database is open and the device is on the bus.
        UiTest::SetUp();
        database_.Open();
        // A failed ASSERT inside Open returns only from Open, so it is looked for here.
        if (::testing::Test::HasFatalFailure()) return;
        simulator_.GetBus().AddDevice(kDevice, sim::GenerateArchive(11));
        StartSimulator();
    }
    void TearDown() override {
        // The window's side is taken down before the database is dropped.
        SimulatorUiTest::TearDown();
        database_.Close();
    }

    // "Сервер истории…" answered with `settings`.
    void SetServer(const ServerSettings& settings) {
        // The settings are captured by value because the window keeps this function after
        // SetServer returns.
        Form1->chooseServer = [settings](const ServerSettings&) { return settings; };
        Form1->AServerSettings->trigger();
    }

    // A member rather than a base, since SimulatorUiTest is already a GoogleTest fixture and
    // ServerTest would bring a second one.
    TestDatabase database_;
};

TEST_F(WindowServerTest, AReadInTheWindowLandsOnTheServerAndTheServersDeviceOpensInTheViewer) {
    OpenSimulatorPort();
    const std::string path = FilePath("Котельная 3.dat");
    files.Choose(path);
    QTest::keyClick(Form1, Qt::Key_F3);
    SetServer({database_.WriterInfo(), ""});
    EXPECT_EQ(Form1->Server.conninfo, database_.WriterInfo());

    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    EXPECT_TRUE(Form1->StatusOutcomeText().contains(
        QStringLiteral("сервер истории: передано записей 1020, новых 1020")))
        << Form1->StatusOutcomeText().toStdString();
    EXPECT_EQ(database_.Count("SELECT count(*) FROM records WHERE site = 'Котельная 3' AND "
                              "device = 1"),
              1020);

    // The office's view: the device chosen from the server's list.
    SetServer({database_.ReaderInfo(), ""});
    std::vector<ServerDeviceSpan> offered;
    // Runs while the action is being triggered: it keeps the offered list for the checks below and
    // answers with its first device.
    Form1->chooseServerDevice = [&](const std::vector<ServerDeviceSpan>& devices) {
        offered = devices;
        return std::optional<ServerDevice>(devices.front().device);
    };
    Form1->AServerHistory->trigger();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].device.site, "Котельная 3");
    EXPECT_EQ(offered[0].records, 1020);
    TFormViewer* viewer = Form1->findChild<TFormViewer*>();
    ASSERT_NE(viewer, nullptr) << "no viewer opened";
    EXPECT_EQ(viewer->Source(), ViewerSource::History);
    EXPECT_EQ(viewer->TotalCount(), 1020);
    EXPECT_NE(viewer->FileName().find("Котельная 3 — устройство 1 (сервер).dat"),
              std::string::npos);
}

TEST_F(WindowServerTest, AServerAwayCostsTheReadNothingAndSaysSo) {
    OpenSimulatorPort();
    const std::string path = FilePath("arch.dat");
    files.Choose(path);
    QTest::keyClick(Form1, Qt::Key_F3);
    SetServer({"postgresql://orbi3_writer@127.0.0.1:1/nowhere", "Котельная 3"});
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    const QString status = Form1->StatusOutcomeText();
    // The local result stands in the status beside the server's complaint, so the read itself was
    // completed.
    EXPECT_TRUE(status.contains(QStringLiteral("Добавлено записей: 1020"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("сервер истории недоступен: ")));
    EXPECT_TRUE(status.contains(QStringLiteral("записи будут переданы при следующем чтении")));
}

TEST_F(WindowServerTest, NoServerSetIsToldInsteadOfAList) {
    Form1->AServerHistory->trigger();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, "Сервер истории не задан: Файл → Сервер истории…");
}

// The setting's dialog itself, not shown: its fields, "Проверить", and OK.
class ServerDialogTest : public ServerTest {};

TEST_F(ServerDialogTest, ChecksTheServerAndRefusesAPasswordInTheString) {
    ServerDialog dialog({WriterInfo(), "Котельная 3"});
    dialog.Check();
    EXPECT_EQ(dialog.CheckResult->text(),
              QStringLiteral("сервер доступен, таблицы истории версии 1"));

    dialog.ConnInfo->setText(QString::fromStdString(WriterInfo() + "?password=writer-pass"));
    dialog.accept();
    // Rejected is also a QDialog's result before it is closed, so this shows that accept did not
    // go through.
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "not taken";
    EXPECT_EQ(dialog.CheckResult->text(), QString(kServerPasswordRefused));

    // Port 1 has nothing listening, so the check fails, yet OK still takes the setting: only a
    // password in the string is turned down here. The spaces around the text are gone from
    // Settings.
    dialog.ConnInfo->setText(QStringLiteral("  host=127.0.0.1 port=1 dbname=x  "));
    dialog.Check();
    EXPECT_TRUE(
        dialog.CheckResult->text().startsWith(QStringLiteral("сервер истории недоступен: ")));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Settings(), (ServerSettings{"host=127.0.0.1 port=1 dbname=x", "Котельная 3"}));
}

TEST(ServerCopyName, LeavesOutWhatNoFileNameHolds) {
    // Each quote and the slash become one underscore, so "3"/ turns into _3__ with two at the end.
    EXPECT_EQ(ServerCopyName({"Котельная \"3\"/север", 2}),
              "Котельная _3__север — устройство 2 (сервер).dat");
}

}  // namespace
}  // namespace server_test
