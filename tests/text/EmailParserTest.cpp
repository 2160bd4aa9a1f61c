// The mail header parser: folded fields, case of header names, unknown
// fields, the end at the blank line, and messages that Python's email
// package wrote, compared field by field with what its parser reads.
#include "RunProgram.h"
#include "TempDir.h"
#include "TextTreeSupport.h"
#include "text/ParserEmail.h"

namespace EmailParserTestLocal {

namespace {

treetest::Parsed parseMail(const std::string& text) {
    static bool s_registered = false;
    if (!s_registered) {
        s_registered = true;
        treetest::registerOnce();
        registerTokenizerEmailClasses();
        registerParserEmailClass();
    }
    return treetest::parse("TokenizerEmail", "ParserEmail", text, "m.eml");
}

std::string mailTree(const std::string& text) { return treetest::dumpChildren(parseMail(text).root); }

struct MailCase {
    const char* name;
    const char* text;
    const char* tree;
};

const MailCase s_mailCases[] = {
    {"FoldedSubjectIsOneField", "Subject: first part\n\tsecond part\nTo: a@b.c\n",
     "entry subject = first part\tsecond part\nentry to = a@b.c\n"},
    {"NamesMatchInAnyCase", "SUBJECT: Hi\nMessage-ID: <x@y>\n", "entry subject = Hi\nentry message-id = <x@y>\n"},
    {"ValuesAsWritten", "From: Alice <alice@example.org>\nTo:  bob@example.net ,  carol@example.com  \n",
     "entry from = Alice <alice@example.org>\nentry to = bob@example.net ,  carol@example.com\n"},
    {"UnknownFieldJoinsThePreviousOne", "Subject: Hi\nX-Custom: 5\nTo: z\n", "entry subject = Hi X-Custom: 5\nentry to = z\n"},
    {"UnknownFieldFirstEndsTheDocument", "X-Custom: 5\nSubject: Hi\n", ""},
    {"MailboxSeparatorLineEndsTheDocument", "From someone Mon Jan 1\nSubject: Hi\n", ""},
    {"NumbersWithAPointStayTogether", "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n",
     "entry mime-version = 1.0\nentry content-type = text/plain; charset=utf-8\n"},
    {"BlankLineEndsTheHeaders", "Subject: Hi\n\nbody text\nmore\n", "entry subject = Hi\n"},
    {"BodyLineWithAHeaderNameIsOneMoreField", "Subject: Hi\n\nTo: x\nbody\n", "entry subject = Hi\nentry to = x body\n"},
    {"NameWithoutColonEndsTheDocument", "Subject: Hi\nTo x\n", "entry subject = Hi\n"},
    {"EmptyMessage", "", ""},
};

class MailTreeTest : public testing::TestWithParam<MailCase> {};

TEST_P(MailTreeTest, GivesTheTree) { EXPECT_EQ(mailTree(GetParam().text), GetParam().tree); }

INSTANTIATE_TEST_SUITE_P(Cases, MailTreeTest, testing::ValuesIn(s_mailCases),
                         [](const testing::TestParamInfo<MailCase>& info) { return info.param.name; });

// A final line end starts no line of its own.
TEST(EmailParserTest, TheRootsLastLineIsTheMessagesLastLine) {
    EXPECT_EQ(parseMail("Subject: Hi\nTo: x\nFrom: y\n").root->m_lineLast, 2);
    EXPECT_EQ(parseMail("Subject: Hi\nTo: x\nFrom: y").root->m_lineLast, 2);
    EXPECT_EQ(parseMail("").root->m_lineLast, -1);
}

// --- Python's email package ----------------------------------------------------

std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Writes messages with the email package (long subjects are folded by its
// policy) into an mbox, splits the mbox with mailbox, and prints each
// message's fields as email.parser reads them, unfolded: the line breaks
// of a folded field taken out, its blanks kept.
const char* const kMailScript = R"(
import email, email.parser, email.policy, email.utils, mailbox, sys
from email.message import EmailMessage
box = mailbox.mbox(sys.argv[1])
for i in range(4):
    m = EmailMessage()
    m['From'] = 'Sender %d <sender%d@example.com>' % (i, i)
    m['To'] = 'a@example.org, b@example.org'
    m['Subject'] = ' '.join(['word%d' % j for j in range(10 + i * 15)])
    m['Date'] = email.utils.formatdate(1700000000 + i)
    m['Message-ID'] = email.utils.make_msgid(domain='example.com')
    if i % 2: m['Reply-To'] = 'reply@example.com'
    m.set_content('Hello %d\nTo whom it may concern\n' % i)
    box.add(m)
box.flush()
for key in sorted(box.keys()):
    raw = box.get_bytes(key)
    open(sys.argv[2] + '/%d.eml' % key, 'wb').write(raw)
    msg = email.parser.BytesParser().parsebytes(raw)
    print('--')
    for name, value in msg.items():
        print(name.lower() + '=' + ''.join(str(value).splitlines()).strip())
)";

TEST(EmailPythonPeerTest, MessagesTheEmailPackageWroteReadTheSame) {
    TempDir dir;
    ProgramResult peer = runProgram({python(), "-c", kMailScript, dir / "box.mbox", dir.path()});
    ASSERT_TRUE(peer.ok()) << peer.output;
    std::string ours;
    for (int key = 0; key < 4; key++) {
        ours += "--\n";
        treetest::Parsed p = parseMail(TempDir::read(dir / (std::to_string(key) + ".eml")));
        ASSERT_TRUE(p.root);
        for (int i = 0; i < p.root->getChildCount(); i++) {
            auto* field = dynamic_cast<ObjectTokenProp*>(p.root->getChild(i));
            ASSERT_TRUE(field);
            ours += std::string(field->tokenToString(field->m_name).c_str()) + "=" +
                    field->tokenGroupToString(field->m_value).c_str() + "\n";
        }
    }
    EXPECT_EQ(ours, peer.output);
}

}  // namespace

}  // namespace EmailParserTestLocal
