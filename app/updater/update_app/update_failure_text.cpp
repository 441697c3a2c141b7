#include "app/updater/update_app/update_failure_text.hpp"

#include "app/updater/ferrow/ferrow_controller.hpp"
#include "app/updater/ferrow/io/update_transport.hpp"
#include "engine/embedding/method_channel.hpp"
#include "platform/base/errors.hpp"

#include <boost/system/system_error.hpp>

#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

namespace tarvik {

namespace {

constexpr std::string_view kSignature = "업데이트 정보의 서명을 확인할 수 없어 새 버전을 받지 않았습니다. 잠시 후 다시 시도하세요.";
constexpr std::string_view kOffline = "업데이트 서버에 연결하지 못했습니다. 인터넷 연결을 확인한 뒤 다시 시도하세요.";
constexpr std::string_view kDisk = "업데이트 파일을 디스크에 쓰지 못했습니다. 디스크 공간과 권한을 확인한 뒤 다시 시도하세요.";
constexpr std::string_view kBrowser = "다운로드 페이지를 열지 못했습니다. 브라우저에서 직접 열어 주세요.";

/// The updater's own refusals, by their fixed sentence.
const std::map<std::string_view, std::string_view>& knownSentences() {
  static const std::map<std::string_view, std::string_view> sentences{
      {"Native helper did not confirm a completed install.",
       "지난번 설치는 끝나지 않았고 지금 쓰는 버전은 바뀌지 않았습니다. 다시 시도하면 새 버전을 다시 받을 수 있습니다."},
      {"Could not verify native install transaction status.",
       "설치 도우미에게 지난번 설치 결과를 묻지 못했습니다. 앱을 다시 시작하면 다시 확인합니다."},
      {"Native helper returned no transaction status.",
       "설치 도우미에게 지난번 설치 결과를 묻지 못했습니다. 앱을 다시 시작하면 다시 확인합니다."},
      {"Pending install did not complete after relaunch.",
       "다시 시작한 뒤에도 새 버전이 설치되어 있지 않습니다. 다시 시도하거나 다운로드 페이지에서 새 버전을 받으세요."},
      {"Could not verify completed install after relaunch.",
       "다시 시작한 뒤 지금 버전을 확인하지 못했습니다. 앱을 다시 시작하면 다시 확인합니다."},
      {"An install attempt is already in progress.", "이미 설치가 진행 중입니다. 끝날 때까지 기다려 주세요."},
      {"A pending install must be recovered before another install.",
       "지난번 설치가 아직 정리되지 않았습니다. 앱을 다시 시작한 뒤 다시 시도하세요."},
      {"No downloaded update is ready to install.",
       "설치할 새 버전이 아직 준비되지 않았습니다. 다시 시도해 새 버전을 내려받으세요."},
      {"Native install handoff requires a signed release.json descriptor using Ed25519.", kSignature},
      {"release.json signature verification failed.", kSignature},
      {"app-archive.json signature verification failed.", kSignature},
      {"Recovery marker could not be stored.",
       "설치 기록을 저장하지 못해 설치를 시작하지 않았습니다. 디스크 공간과 권한을 확인한 뒤 다시 시도하세요."},
      {"Recovery marker readback did not match the write.",
       "설치 기록을 저장하지 못해 설치를 시작하지 않았습니다. 디스크 공간과 권한을 확인한 뒤 다시 시도하세요."},
      {"Staged update has already been claimed for dispatch.",
       "내려받은 새 버전은 이미 한 번 설치에 쓰였습니다. 다시 시도하면 새로 내려받습니다."},
      {"This update must be installed from a fresh download.",
       "앱 안에서 바꿀 수 없는 업데이트입니다. 다운로드 페이지에서 설치 파일을 받아 설치하세요."},
      {"No fresh-install download URL is available.", "설치 파일을 받을 주소가 없습니다. 다운로드 페이지에서 직접 받으세요."},
      {"Current app version is unavailable.",
       "지금 쓰는 버전을 읽지 못해 새 버전을 확인할 수 없습니다. 앱을 다시 시작한 뒤 다시 시도하세요."},
  };
  return sentences;
}

/// What the install helper refused, by the reason code it sent.
std::string_view helperRefusal(const std::string& reason) {
  if (reason == "notNewer") {
    return "설치 도우미가 지금 쓰는 버전보다 새롭지 않은 버전이라 설치를 거절했습니다. 새 버전이 나오면 다시 확인하세요.";
  }
  if (reason == "signatureRejected") {
    return "설치 도우미가 새 버전의 서명을 믿을 수 없어 설치를 거절했습니다. 다운로드 페이지에서 새 버전을 받으세요.";
  }
  if (reason == "archiveRejected") {
    return "설치 도우미가 새 버전의 압축 파일에 허용되지 않는 항목이 있어 설치를 거절했습니다. 다운로드 페이지에서 새 버전을 받으세요.";
  }
  if (reason == "installIdentity") {
    return "설치 도우미가 설치 폴더를 이 앱의 것으로 확인하지 못해 설치를 거절했습니다. 다운로드 페이지에서 새 버전을 받아 설치하세요.";
  }
  if (reason == "stageRejected") {
    return "설치 도우미가 내려받은 새 버전을 확인하지 못해 설치를 거절했습니다. 다시 시도하면 새로 내려받습니다.";
  }
  if (reason == "callerRejected") {
    return "설치 도우미가 설치를 요청한 프로그램을 이 앱으로 확인하지 못해 설치를 거절했습니다. 다운로드 페이지에서 새 버전을 받아 설치하세요.";
  }
  if (reason == "policyDenied") {
    return "설치 도우미의 설정이 이 설치를 허락하지 않아 거절했습니다. 다운로드 페이지에서 새 버전을 받아 설치하세요.";
  }
  return {};
}

/// Refusals of the updater's native side, by their code and, for the helper's, its reason.
std::string_view nativeRefusal(const std::string& code, const engine::EncodableValue& details) {
  if (code == "helper-refused" && std::holds_alternative<std::string>(details.base())) {
    if (const auto words = helperRefusal(std::get<std::string>(details.base())); !words.empty()) return words;
  }
  if (code == "helper-unavailable") {
    return "이 프로그램 옆에 설치 도우미가 없어 앱 안에서 설치할 수 없습니다. 다운로드 페이지에서 새 버전을 받아 설치하세요.";
  }
  if (code == "helper-refused") {
    return "설치 도우미가 설치를 받아들이지 않았습니다. 다시 시도하거나 다운로드 페이지에서 새 버전을 받으세요.";
  }
  if (code == "not-newer") {
    return "내려받은 버전이 지금 쓰는 버전보다 새롭지 않아 설치하지 않았습니다. 새 버전이 나오면 다시 확인하세요.";
  }
  if (code == "stage-mismatch") {
    return "내려받은 새 버전이 확인한 것과 달라 설치하지 않았습니다. 다시 시도하면 새로 내려받습니다.";
  }
  return {};
}

std::string_view fallback(UpdateOperation operation) {
  switch (operation) {
    case UpdateOperation::check:
      return "새 버전을 확인하지 못했습니다. 잠시 후 다시 시도하세요.";
    case UpdateOperation::download:
      return "새 버전을 내려받지 못했습니다. 잠시 후 다시 시도하세요.";
    case UpdateOperation::install:
      return "설치를 시작하지 못했습니다. 다시 시도하거나 다운로드 페이지에서 새 버전을 받으세요.";
    case UpdateOperation::openFreshInstall:
      return kBrowser;
    case UpdateOperation::recovery:
      return "지난번 설치의 결과를 확인하지 못했습니다. 앱을 다시 시작하면 다시 확인합니다.";
    case UpdateOperation::configuration:
      return "이 빌드의 업데이트 설정이 올바르지 않습니다. 다운로드 페이지에서 새 버전을 받으세요.";
  }
  return {};
}

std::string_view known(std::string_view sentence) {
  const auto& sentences = knownSentences();
  const auto found = sentences.find(sentence);
  return found == sentences.end() ? std::string_view{} : found->second;
}

std::string_view wordsFor(UpdateOperation operation, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::StateError& e) {
    return known(e.message());
  } catch (const platform::FormatError& e) {
    if (const auto words = known(e.message()); !words.empty()) return words;
    if (operation == UpdateOperation::check) return "업데이트 정보를 읽지 못했습니다. 잠시 후 다시 시도하세요.";
    if (operation == UpdateOperation::download) {
      return "내려받은 새 버전의 파일이 올바르지 않아 설치 준비를 멈췄습니다. 다시 시도하면 새로 내려받습니다.";
    }
    return {};
  } catch (const engine::PlatformException& e) {
    return nativeRefusal(e.error().code, e.error().details);
  } catch (const engine::MissingPluginException&) {
    if (operation != UpdateOperation::install) return {};
    return "이 빌드에는 설치를 맡을 구성 요소가 없습니다. 다운로드 페이지에서 새 버전을 받아 설치하세요.";
  } catch (const ExternalUrlLaunchError&) {
    return kBrowser;
  } catch (const UpdateDownloadSizeLimitException&) {
    return "받은 파일이 허용된 크기보다 커서 받지 않았습니다. 잠시 후 다시 시도하세요.";
  } catch (const UpdateHttpException&) {
    return "업데이트 서버가 요청에 답하지 않았습니다. 잠시 후 다시 시도하세요.";
  } catch (const std::filesystem::filesystem_error&) {
    return kDisk;
  } catch (const boost::system::system_error&) {
    return kOffline;
  } catch (const std::system_error&) {
    return kOffline;
  } catch (...) {
    return {};
  }
}

}  // namespace

std::string updateFailureText(UpdateOperation operation, const std::exception_ptr& error) {
  std::string_view words = error ? wordsFor(operation, error) : std::string_view{};
  if (words.empty()) words = fallback(operation);
  return std::string(words);
}

}  // namespace tarvik
