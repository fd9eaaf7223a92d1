// `shortstud hand`, run as people and scripts run it: arguments, standard input, exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cards/card_notation.h"
#include "cards/poker_hand.h"
#include "engine/random.h"

namespace {

// The code stays -1 for a command that did not exit normally.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `args` is shell text; quote hands with single quotes.
Outcome Shortstud(const std::string& args, const std::string& input = "") {
    // ctest runs tests side by side in separate processes: one set of files per process.
    const std::string base =
        testing::TempDir() + "shortstud_hand_" + std::to_string(getpid()) + "_";
    // The temporary stream is closed at the end of this statement, so the input is written out
    // before the shell opens the file.
    std::ofstream(base + "in", std::ios::binary) << input;
    const std::string command = std::string("'") + SHORTSTUD_PROGRAM + "' " + args + " <'" + base +
                                "in' >'" + base + "out' 2>'" + base + "err'";
    // This is a wait status, not the exit code, so it has to be unpacked below.
    const int status = std::system(command.c_str());
    Outcome run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(base + "out");
    run.err = ReadFile(base + "err");
    return run;
}

TEST(HandCommand, ClassifiesComparesAndRefusesBadText) {
    struct Case {
        const char* args;
        const char* input;
        int code;
        const char* out;
        const char* err;  // a piece of the message, or "" when nothing may be written
    };
    // --compare prints the result by ranks, then with suits: Js Th against Js Tc is 0 1, as the
    // ten of hearts beats the ten of clubs. With - as the only argument each input line is a hand.
    // A bad line is reported with its number and makes the code 2, but the lines after it are
    // still classified; blank lines give no output.
    const Case cases[] = {
        {"hand As Kd 9h Tc 8s", "", 0, "HighCard 54 As | Kd Tc 9h 8s\n", ""},
        {"hand Ks Kh 9d 9c As", "", 0, "TwoPairs 358 Ks Kh | 9d 9c | As\n", ""},
        {"hand '10h Jh' qh", "", 0, "StraightFlush 933 Th Jh Qh | \n", ""},
        {"hand Xs", "", 2, "", "\"Xs\" is not a card"},
        {"hand", "", 2, "", "give one to five cards"},
        {"hand As Ks Qs Js Ts 9s", "", 2, "", "not 6 cards"},
        {"hand --compare 'Js Th' 'Js Tc'", "", 0, "0 1\n", ""},
        {"hand --compare 'Ks Kh' 'As Ad'", "", 0, "-1 -1\n", ""},
        {"hand --compare 'Ks Kh' 'As'", "", 2, "", "same number of cards"},
        {"hand --compare 'Ks Kh' 'Zz Ad'", "", 2, "", "second hand: \"Zz\""},
        {"hand --compare 'Ks Kh'", "", 2, "", ""},
        {"hand As --compare Ks Qs", "", 2, "", "either cards or --compare"},
        {"hand -", "As Kd\n\n  \nKs Kh 9d 9c As\r\n", 0,
         "HighCard 27 As | Kd\nTwoPairs 358 Ks Kh | 9d 9c | As\n", ""},
        {"hand -", "As\nbad\n8c 9c Tc", 2, "HighCard 14 As | \nStraightFlush 927 8c 9c Tc | \n",
         "line 2: \"bad\" is not a card"},
        {"hand -", "As Ks Qs Js Ts 9s\n", 2, "", "line 1: a hand is one to five cards"},
        {"hand - As", "", 2, "", "\"-\" is not a card"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Shortstud(c.args, c.input);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, c.out);
        // An empty piece demands silence only from a run that succeeds; the --compare case with a
        // single hand checks no message.
        if (*c.err) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        } else if (c.code == 0) {
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(HandCommand, StandardInputTakesManyHandsAndOverlongLines) {
    engine::Random random(3);
    std::string input, expected;
    for (int i = 0; i < 100000; ++i) {
        std::vector<ZidoDizi::Model::Card> cards;
        // The upper bound is left out, so a hand gets 1 to 5 cards.
        const int size = random.Range(1, 6);
        std::string line;
        // Dealt from one deck: no card twice, as a hand that holds a card twice is refused.
        int deck[28];
        for (int k = 0; k < 28; ++k) deck[k] = k;
        // A partial shuffle: position k is swapped with one from k to 27, so a card taken once
        // cannot be drawn again for this hand.
        for (int k = 0; k < size; ++k) {
            std::swap(deck[k], deck[random.Range(k, 28)]);
            cards.push_back(ZidoDizi::Model::Card::FromIndex(deck[k]));
            line += ZidoDizi::Model::CardNotation(cards.back()) + ' ';
        }
        input += line + '\n';
        expected += ZidoDizi::Model::HandLine(ZidoDizi::Model::PokerHand(cards)) + '\n';
    }
    const Outcome many = Shortstud("hand -", input);
    EXPECT_EQ(many.code, 0);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print from two texts of 100000 lines on a
    // mismatch.
    EXPECT_TRUE(many.out == expected) << "the output differs from the library's lines";

    // The rest of the long line must be skipped, not read as more hands, and the As after it is
    // still classified.
    const Outcome longLine = Shortstud("hand -", std::string(100000, 'A') + "\nAs\n");
    EXPECT_EQ(longLine.code, 2);
    EXPECT_EQ(longLine.out, "HighCard 14 As | \n");
    EXPECT_NE(longLine.err.find("line 1: too long"), std::string::npos) << longLine.err;
}

}  // namespace
