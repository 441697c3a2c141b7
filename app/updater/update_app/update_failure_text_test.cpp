#include "app/updater/update_app/update_failure_text.hpp"

#include "app/updater/ferrow/io/update_transport.hpp"
#include "engine/embedding/method_channel.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvik {
namespace {

bool hasLatinLetters(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

TEST(UpdateFailureText, EveryFailureIsShownInKoreanWithWhatToDo) {
  using Op = UpdateOperation;
  const std::exception_ptr none;
  const struct {
    Op operation;
    std::exception_ptr error;
    std::string_view shown;
  } cases[] = {
      {Op::install,
       std::make_exception_ptr(engine::PlatformException(engine::MethodError{
           "helper-unavailable", "The install helper is not installed beside this program.", {}})),
       "이 프로그램 옆에 설치 도우미가 없어 앱 안에서 설치할 수 없습니다. 다운로드 페이지에서 새 버전을 받아 설치하세요."},
      // The helper said why it refused: the dialog says what was refused.
      {Op::install,
       std::make_exception_ptr(engine::PlatformException(engine::MethodError{
           "helper-refused", "The install helper refused the request: release is not newer than the installed release.",
           engine::EncodableValue("notNewer")})),
       "설치 도우미가 지금 쓰는 버전보다 새롭지 않은 버전이라 설치를 거절했습니다. 새 버전이 나오면 다시 확인하세요."},
      {Op::install,
       std::make_exception_ptr(engine::PlatformException(engine::MethodError{
           "helper-refused", "The install helper refused the request: ZIP root control-plane name rejected.",
           engine::EncodableValue("archiveRejected")})),
       "설치 도우미가 새 버전의 압축 파일에 허용되지 않는 항목이 있어 설치를 거절했습니다. 다운로드 페이지에서 새 버전을 받으세요."},
      {Op::install,
       std::make_exception_ptr(engine::PlatformException(engine::MethodError{
           "helper-refused", "The install helper refused the request: payload verification failed.",
           engine::EncodableValue("signatureRejected")})),
       "설치 도우미가 새 버전의 서명을 믿을 수 없어 설치를 거절했습니다. 다운로드 페이지에서 새 버전을 받으세요."},
      {Op::install,
       std::make_exception_ptr(engine::PlatformException(engine::MethodError{
           "helper-refused",
           "The install helper refused the request: frozen caller identity does not match named-pipe peer.",
           engine::EncodableValue("callerRejected")})),
       "설치 도우미가 설치를 요청한 프로그램을 이 앱으로 확인하지 못해 설치를 거절했습니다. 다운로드 페이지에서 새 버전을 받아 설치하세요."},
      // A reason this program does not know, or none: the general refusal.
      {Op::install,
       std::make_exception_ptr(engine::PlatformException(
           engine::MethodError{"helper-refused", "The install helper refused the request (exit 5).", {}})),
       "설치 도우미가 설치를 받아들이지 않았습니다. 다시 시도하거나 다운로드 페이지에서 새 버전을 받으세요."},
      {Op::install,
       std::make_exception_ptr(engine::PlatformException(
           engine::MethodError{"not-newer", "The staged release 0.9.0 is not newer than the running 1.0.0.", {}})),
       "내려받은 버전이 지금 쓰는 버전보다 새롭지 않아 설치하지 않았습니다. 새 버전이 나오면 다시 확인하세요."},
      {Op::check, std::make_exception_ptr(platform::FormatError("app-archive.json signature verification failed.")),
       "업데이트 정보의 서명을 확인할 수 없어 새 버전을 받지 않았습니다. 잠시 후 다시 시도하세요."},
      {Op::download, std::make_exception_ptr(platform::StateError("release.json signature verification failed.")),
       "업데이트 정보의 서명을 확인할 수 없어 새 버전을 받지 않았습니다. 잠시 후 다시 시도하세요."},
      {Op::recovery,
       std::make_exception_ptr(platform::StateError("Native helper did not confirm a completed install.")),
       "지난번 설치는 끝나지 않았고 지금 쓰는 버전은 바뀌지 않았습니다. 다시 시도하면 새 버전을 다시 받을 수 있습니다."},
      {Op::recovery,
       std::make_exception_ptr(platform::StateError("Could not verify native install transaction status.")),
       "설치 도우미에게 지난번 설치 결과를 묻지 못했습니다. 앱을 다시 시작하면 다시 확인합니다."},
      {Op::check, std::make_exception_ptr(platform::FormatError("Release index schemaVersion must be 3.")),
       "업데이트 정보를 읽지 못했습니다. 잠시 후 다시 시도하세요."},
      {Op::download, std::make_exception_ptr(platform::FormatError("ZIP entry escapes staging root: ../x")),
       "내려받은 새 버전의 파일이 올바르지 않아 설치 준비를 멈췄습니다. 다시 시도하면 새로 내려받습니다."},
      {Op::check,
       std::make_exception_ptr(boost::system::system_error(make_error_code(boost::asio::error::connection_refused))),
       "업데이트 서버에 연결하지 못했습니다. 인터넷 연결을 확인한 뒤 다시 시도하세요."},
      {Op::download, std::make_exception_ptr(UpdateHttpException("https://feed/x.zip", "HTTP 503")),
       "업데이트 서버가 요청에 답하지 않았습니다. 잠시 후 다시 시도하세요."},
      // Nothing the updater knows of: the operation's own words.
      {Op::install, std::make_exception_ptr(platform::StateError("SOMETHING_ELSE")),
       "설치를 시작하지 못했습니다. 다시 시도하거나 다운로드 페이지에서 새 버전을 받으세요."},
      {Op::download, std::make_exception_ptr(std::runtime_error("boom")),
       "새 버전을 내려받지 못했습니다. 잠시 후 다시 시도하세요."},
      {Op::recovery, none, "지난번 설치의 결과를 확인하지 못했습니다. 앱을 다시 시작하면 다시 확인합니다."},
  };
  for (const auto& c : cases) {
    const std::string shown = updateFailureText(c.operation, c.error);
    EXPECT_EQ(shown, c.shown);
    EXPECT_FALSE(hasLatinLetters(shown)) << shown;
  }
}

}  // namespace
}  // namespace tarvik
