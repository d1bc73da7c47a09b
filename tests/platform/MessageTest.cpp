// A message kept as its id and arguments gives the text it was raised with, and a front end's
// translation of each format before the arguments go in.
#include <map>

#include "TestSupport.h"
#include "archive/ZipRecords.h"
#include "platform/Exceptions.h"
#include "platform/Message.h"

namespace kestrune::test {
namespace {

TEST(MessageTest, FillsPlaceholdersFromItsArgumentsOnly) {
    const struct {
        const char* why;
        TMessage message;
        std::u16string expected;
    } rows[] = {
        {"a value is shown as it is, placeholders and all", TMessage(u"a %1 b"), u"a %1 b"},
        {"an id without arguments", TMessage::Id(u"解凍"), u"解凍"},
        {"arguments in their places", TMessage::Id(u"ファイル \"%1\" を作成できません。%2", {std::u16string(u"/t/a"), std::u16string(u"No space")}),
         u"ファイル \"/t/a\" を作成できません。No space"},
        {"in any order, more than once", TMessage::Id(u"%2-%1-%2", {std::u16string(u"a"), std::u16string(u"b")}), u"b-a-b"},
        {"a placeholder without an argument stays", TMessage::Id(u"%1 %2 %", {std::u16string(u"x")}), u"x %2 %"},
        {"an argument's own %1 is not filled again", TMessage::Id(u"[%1]", {std::u16string(u"%1%1")}), u"[%1%1]"},
        {"a message as argument", TMessage::Id(u"%1: %2", {std::u16string(u"n"), TMessage::Id(u"<%1>", {std::u16string(u"v")})}),
         u"n: <v>"},
        {"%10 is %1 then 0", TMessage::Id(u"%10", {std::u16string(u"x")}), u"x0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(row.message.Text(), row.expected);
    }
}

TEST(MessageTest, EveryIdIsTranslatedBeforeItsArgumentsGoIn) {
    const std::map<std::u16string, std::u16string> english = {
        {u"ファイル \"%1\" を作成できません。%2", u"Cannot create \"%1\": %2"},
        {u"同じ名前のファイルがあります", u"a file of that name exists"},
    };
    const auto translate = [&](const std::u16string& format) {
        const auto found = english.find(format);
        return found == english.end() ? format : found->second;
    };
    const TMessage message = TMessage::Id(u"ファイル \"%1\" を作成できません。%2",
                                          {std::u16string(u"同じ名前のファイルがあります"), TMessage::Id(u"同じ名前のファイルがあります")});
    // The value spelled like an id stays: only ids are translated.
    EXPECT_EQ(message.Fill(translate), u"Cannot create \"同じ名前のファイルがあります\": a file of that name exists");
}

// The engine's exceptions keep both forms: Message() the Japanese text as before, MessageId()
// the parts a front end translates.
TEST(MessageTest, AnExceptionGivesItsTextAndItsParts) {
    const EFCreateError created(PlatformMessages::kCannotCreate, {std::u16string(u"/t/a"), std::u16string(u"Permission denied")});
    EXPECT_EQ(created.Message(), u"ファイル \"/t/a\" を作成できません。Permission denied");
    EXPECT_STREQ(created.what(), "ファイル \"/t/a\" を作成できません。Permission denied");
    EXPECT_EQ(created.MessageId().Format(), PlatformMessages::kCannotCreate);
    ASSERT_EQ(created.MessageId().Arguments().size(), 2u);
    EXPECT_FALSE(created.MessageId().Arguments()[0].IsId());

    const EZipException refused(ZipMessages::kReadErrorBecause, {TMessage::Id(u"絶対パスの名前です")});
    EXPECT_EQ(refused.Message(), kRefusedRooted);
    EXPECT_TRUE(refused.MessageId().Arguments()[0].IsId());

    const EListError plain;
    EXPECT_EQ(plain.Message(), u"項目が見つかりません");
    EXPECT_TRUE(plain.MessageId().IsId());
}

}  // namespace
}  // namespace kestrune::test
