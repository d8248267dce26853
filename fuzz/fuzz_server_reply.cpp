// The game server's replies as the game reads them (a reply's answer field and a sign-up's
// secret, messages, friends and name lists, a profile answer, a challenge's details, a
// badge layer): never a crash, whatever a server or a man in the middle sends. The first
// byte picks the reader.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "browser/OnlineBrowser.h"
#include "online/Friends.h"
#include "online/Messages.h"
#include "online/PlayerProfile.h"
#include "online/Server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::SetUpOnce();
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = root + "/reply.txt";
  fuzz::WriteBytes(path, data + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      ReplyField(text, "message");
      ReplyField(text, "response");
      ReplyTextIsTrue(text);
      IsWellFormedSecret(ReplyField(text, "secret"));  // a sign-up's answer
      break;
    case 1:
      for (const OnlineMessage& m : ParseMessages(path)) {
        MessageRowSender(m);
        MessageRowText(m);
        MessageDisplayText(m.text);
      }
      break;
    case 2:
      ReadNameList(path);
      break;
    case 3: {
      ProfileAnswer answer;
      ReadProfileAnswer(path, answer);
      break;
    }
    case 4:
      ParseChallengeDetails(text);
      break;
    default: {
      RegimentBadge layer;
      ParseBadgeLayer(layer, text, static_cast<int>(data[0] / 6 % 4) - 1);
      break;
    }
  }
  return 0;
}
