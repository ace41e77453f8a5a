/*
 * Checks what loadOBJ returns, prints and stores for small OBJ texts, both well formed and
 * damaged. A test builds its text, usually around the shared triangle, and passes it to load_text,
 * which writes the file, runs the reader and hands back one Load to compare with. The refusal
 * tests start from prefilled lists, so that a partial append or a cleared list would show. Where
 * the outcome can't be known beforehand, as with random bytes, expect_consistent checks only how
 * the list sizes relate to the returned flag.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "obj_fixtures.h"

using namespace vmath;

namespace {

// Negative zero compares equal to zero, so the equality alone would accept both; the sign bit
// tells them apart.
bool negative_zero(float f) { return f == 0.0f && std::signbit(f); }

} // namespace

// Files that load, with the number of corners they must give.
TEST(ObjReader, AcceptedFilesAndTheirCornerCounts)
{
    const struct {
        const char* name;
        std::string text;
        // Corners, not faces: one triangle counts 3, and the same number must appear in the
        // console line and as the size of all three lists.
        int corners;
    } cases[] = {
        {"empty", "", 0},
        {"only_comments", "# a comment\n# another\n", 0},
        {"no_faces", triangle, 0},
        {"one_face", std::string(triangle) + "f 1/1/1 2/2/2 3/3/3\n", 3},
        {"quad_keeps_first_three_corners", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n"
                                           "f 1/1/1 2/1/1 3/1/1 4/1/1\n", 3},
        {"face_before_its_vertices", "f 1/1/1 2/2/2 3/3/3\n" + std::string(triangle), 3},
        {"upper_case_keywords_ignored", std::string(triangle) + "V 5 5 5\nVT 1 1\nF 1/1/1 2/2/2 3/3/3\n", 0},
        {"other_statements_ignored", "o thing\ng group\ns 1\nmtllib a.mtl\nusemtl red\n" + std::string(triangle) +
                                         "f 1/1/1 2/2/2 3/3/3\n", 3},
        {"whitespace_runs_and_tabs", "v\t0 0 0\n\n\nv 1  0 0\nv 0 1 0 \nvt 0 0\nvn 0 0 1\nf 1/1/1\t2/1/1   3/1/1\n", 3},
        {"keyword_of_200_characters", std::string(200, 'k') + " 1 2 3\n" + triangle + "f 1/1/1 2/2/2 3/3/3\n", 3},
    };
    // The case name serves as the file name as well as the trace, so names must be unique, valid
    // in a path and free of spaces or slashes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load load = load_text(c.name, c.text);
        EXPECT_TRUE(load.ok);
        EXPECT_EQ(loaded_lines(load.path, c.corners), load.lines);
        EXPECT_EQ(size_t(c.corners), load.lists.vertices.size());
        EXPECT_EQ(size_t(c.corners), load.lists.uvs.size());
        EXPECT_EQ(size_t(c.corners), load.lists.normals.size());
    }
}

// The corners are deliberately out of file order. The first, 3/2/2, must give position 7 8 9,
// texture entry 0.5 0.0 and normal 0 0 -1; the second, 1/1/1, takes the first entry of each kind.
TEST(ObjReader, CornersCarryPositionsTextureCoordinatesAndNormals)
{
    Load load = load_text("values",
                          "v 1 2 3 4\nv 4 5 6\nv 7 8 9\n"
                          "vt 0.25 0.75\nvt 0.5 0.0\n"
                          "vn 0 1 0\nvn 0 0 -1\n"
                          "f 3/2/2 1/1/1 2/2/1\n");
    // Assertions rather than expectations here, because the code below indexes the lists and would
    // read past their end after a failed load.
    ASSERT_TRUE(load.ok);
    ASSERT_EQ(3u, load.lists.vertices.size());
    // The fourth value of the first "v" is dropped; w is always 1.
    const float positions[3][4] = {{7, 8, 9, 1}, {1, 2, 3, 1}, {4, 5, 6, 1}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(positions[i][k], load.lists.vertices[i][k]) << "corner " << i << ", element " << k;
    // The second texture value is negated, not subtracted from 1.
    EXPECT_EQ(0.25f, load.lists.uvs[1][0]);
    // The file says 0.75, so negation gives -0.75 where a flip within the unit range would give
    // 0.25.
    EXPECT_EQ(-0.75f, load.lists.uvs[1][1]);
    EXPECT_EQ(0.5f, load.lists.uvs[0][0]);
    // The file's 0.0 becomes -0 when negated. Comparing with 0 would also pass if the sign were
    // never changed, hence the helper.
    EXPECT_TRUE(negative_zero(load.lists.uvs[0][1]));
    EXPECT_EQ(-1.0f, load.lists.normals[0][2]);
    EXPECT_EQ(1.0f, load.lists.normals[1][1]);
}

// Every list follows its own index list: position, texture and normal indices differ
// at every corner, and each value names the entry it came from.
TEST(ObjReader, EachCornerFollowsItsOwnIndexList)
{
    Load load = load_text("three_index_lists",
                          "v 1 1 1\nv 2 2 2\nv 3 3 3\n"
                          "vt 10 0\nvt 20 0\nvt 30 0\n"
                          "vn 100 0 0\nvn 200 0 0\nvn 300 0 0\n"
                          "f 1/2/3 2/3/1 3/1/2\n");
    ASSERT_TRUE(load.ok);
    ASSERT_EQ(3u, load.lists.vertices.size());
    // Read off the face column by column: the texture indices 2, 3, 1 give 20, 30, 10 and the
    // normal indices 3, 1, 2 give 300, 100, 200. A reader that used the position index for all
    // three would give 10, 20, 30 for the texture values.
    const float position[3] = {1, 2, 3}, uv[3] = {20, 30, 10}, normal[3] = {300, 100, 200};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(testing::Message() << "corner " << i);
        EXPECT_EQ(position[i], load.lists.vertices[i][0]);
        EXPECT_EQ(position[i], load.lists.vertices[i][2]);
        EXPECT_EQ(uv[i], load.lists.uvs[i][0]);
        EXPECT_EQ(normal[i], load.lists.normals[i][0]);
    }
}

// A comment or a line of another statement is skipped whole: no word later on it is a record.
TEST(ObjReader, RecordWordsInsideSkippedLinesCountForNothing)
{
    std::vector<std::string> skipped = {
        "# v 9 9 9",
        "# vt 9 9",
        "# vn 9 9 9",
        "# f 1/1/1 2/2/2 3/3/3",
        "#v 9 9 9 f 1/1/1 2/2/2 3/3/3",
        "usemtl v 9 9 9",
        "o f 1/1/1 2/2/2 3/3/3",
        "g vn 9 9 9 vt 9 9",
        "mtllib f 1 2 3",
    };
    // Longer than any buffer a reader might use, with a record word just past it: the
    // 127 characters a word is read in, the 999 of a scratch line, and the lengths around.
    for (size_t length : {125, 126, 127, 128, 254, 997, 998, 999, 1000, 1001, 4095, 4096}) {
        // The "#" counts towards the length, so exactly that many characters stand before the
        // blank and the record word. A reader that takes the line in pieces may start its next
        // piece at the "v".
        skipped.push_back("#" + std::string(length - 1, 'x') + " v 9 9 9");
        skipped.push_back("usemtl " + std::string(length, 'x') + " vn 9 9 9");
        // One word that long, whose last piece would read as a keyword.
        skipped.push_back(std::string(length, 'x') + "v 9 9 9");
        // If the tail were taken for a face it would add three corners, giving 6 instead of 3,
        // while the "v" variant above would shift the vertex indices.
        skipped.push_back(std::string(length, 'x') + "f 1/1/1 1/1/1 1/1/1");
    }
    const std::string face = "f 1/1/1 2/2/2 3/3/3\n";
    // The same triangle and face with nothing to skip. Its lists are the reference for every load
    // in the loop, so it must succeed first.
    Load plain = load_text("plain", std::string(triangle) + face);
    ASSERT_TRUE(plain.ok);
    // There are 9 fixed lines and 4 for each of 12 lengths, 57 in all, and each is tried in both
    // places, which makes 114 loads.
    for (const std::string& line : skipped) {
        for (const bool after_a_record : {false, true}) {
            SCOPED_TRACE(testing::Message() << "'" << line.substr(0, 40) << "...' of " << line.size()
                                            << " characters" << (after_a_record ? " after a record" : ""));
            // Before everything, so that a counted record would shift every index after it;
            // or as the rest of a record's own line.
            std::string text = line + "\n" + triangle + face;
            // The insertion point is just behind the first seven characters, so the file starts,
            // for example, "v 0 0 0 # v 9 9 9". The newline that follows still ends the line, and
            // the next vertex keeps its place.
            if (after_a_record) // the triangle's first statement is "v 0 0 0"
                text = std::string(triangle).insert(std::string("v 0 0 0").size(), " " + line) + face;
            Load load = load_text("skipped", text);
            ASSERT_TRUE(load.ok);
            EXPECT_EQ(loaded_lines(load.path, 3), load.lines);
            ASSERT_EQ(plain.lists.vertices.size(), load.lists.vertices.size());
            // For a line put first, "# v 9 9 9" counted as a record would become vertex 1, and
            // corner 0 would read 9 9 9 instead of 0 0 0.
            for (size_t i = 0; i < plain.lists.vertices.size(); i++)
                for (int k = 0; k < 3; k++) {
                    EXPECT_EQ(plain.lists.vertices[i][k], load.lists.vertices[i][k]) << "corner " << i;
                    EXPECT_EQ(plain.lists.normals[i][k], load.lists.normals[i][k]) << "corner " << i;
                }
            for (size_t i = 0; i < plain.lists.uvs.size(); i++)
                EXPECT_EQ(plain.lists.uvs[i][0], load.lists.uvs[i][0]) << "corner " << i;
        }
    }
}

// A component the statement doesn't give must come out as 0, not as whatever the previous
// statement left. In the second case "vt 1" follows "vt 7 8", so a carried-over value would show
// up as -8 after the negation.
TEST(ObjReader, ShortStatementsLeaveMissingComponentsZero)
{
    const struct {
        const char* name;
        const char* text; // the face uses each list's last entry
        vec3 vertex;
        vec2 uv;
        vec3 normal;
    } cases[] = {
        {"short", "v 1 2\nvt 0.5\nvn 0 1\nf 1/1/1 1/1/1 1/1/1\n", vec3(1, 2, 0), vec2(0.5f, 0), vec3(0, 1, 0)},
        // After a full statement of its kind, whose values a reader that leaves a
        // component unset would carry over.
        {"short_after_full", "v 7 8 9\nv 1 2\nvt 7 8\nvt 1\nvn 7 8 9\nvn 1 2\nf 2/2/2 2/2/2 2/2/2\n",
         vec3(1, 2, 0), vec2(1, 0), vec3(1, 2, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load load = load_text(c.name, c.text);
        ASSERT_TRUE(load.ok);
        ASSERT_EQ(3u, load.lists.vertices.size());
        // Looking at corner 0 is enough, since all three corners of the face name the same
        // entries.
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(c.vertex[k], load.lists.vertices[0][k]) << k;
            EXPECT_EQ(c.normal[k], load.lists.normals[0][k]) << k;
        }
        for (int k = 0; k < 2; k++)
            EXPECT_EQ(c.uv[k], load.lists.uvs[0][k]) << k; // -0 for a missing v equals 0
    }
}

TEST(ObjReader, CarriageReturnLineEndsReadAsNewlines)
{
    // The comment line matters: its carriage return is part of the skipped text, and the face
    // right after it must still be read.
    std::string text = std::string(triangle) + "# comment\nf 1/1/1 2/2/2 3/3/3\n";
    std::string crlf;
    for (char ch : text)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    // The two loads use different names, so they write separate files. The newline version is the
    // reference for the other.
    Load unix_ends = load_text("lf", text);
    Load dos_ends = load_text("crlf", crlf);
    ASSERT_TRUE(dos_ends.ok);
    ASSERT_EQ(unix_ends.lists.vertices.size(), dos_ends.lists.vertices.size());
    for (size_t i = 0; i < unix_ends.lists.vertices.size(); i++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(unix_ends.lists.vertices[i][k], dos_ends.lists.vertices[i][k]);
}

// The printed count is the size of the list afterwards, not the number added: 1 prefilled entry
// and 3 corners make 4. The old entry stays at index 0, and the first new corner, from "v 0 0 0",
// follows at index 1.
TEST(ObjReader, AppendsToListsAndCountsWhatWasThere)
{
    Load load = load_text("append", std::string(triangle) + "f 1/1/1 2/2/2 3/3/3\n", prefilled());
    ASSERT_TRUE(load.ok);
    EXPECT_EQ(loaded_lines(load.path, 4), load.lines);
    EXPECT_EQ(9.0f, load.lists.vertices[0][0]);
    EXPECT_EQ(0.0f, load.lists.vertices[1][0]);
}

// A face needs three corners with position, texture and normal index each. Leaving out any of
// them, even in the legal OBJ form "1//1", makes the reader give up on the whole file.
TEST(ObjReader, FaceWithoutAllNineIndicesIsRefused)
{
    const struct {
        const char* name;
        const char* face;
    } cases[] = {
        {"face_without_texture_index", "f 1//1 2//2 3//3\n"},
        {"face_of_positions_only", "f 1 2 3\n"},
        {"face_with_two_corners", "f 1/1/1 2/2/2\n"},
        {"face_with_words", "f a/b/c 1/1/1 2/2/2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good face first: everything read before the bad one is dropped too.
        Load load = load_text(c.name, std::string(triangle) + "f 1/1/1 2/2/2 3/3/3\n" + c.face, prefilled());
        EXPECT_FALSE(load.ok);
        // The vector needs its own parentheses because the macro would otherwise split its
        // arguments at the commas inside the braces.
        EXPECT_EQ((std::vector<std::string>{"Loading OBJ file " + load.path + "...", parse_failure}), load.lines);
        expect_untouched(load.lists);
    }
}

// An index outside its list would read outside it; the file is refused in one line.
TEST(ObjReader, FaceIndexOutsideItsListIsRefused)
{
    const struct {
        const char* name;
        const char* face;
        // The whole expected message. A null pointer marks the one case that needs a different
        // file, built in the loop. The others are reported as face 2 because a good face precedes
        // them, and the range ends at 3 because the triangle has three entries of each kind.
        const char* line;
    } cases[] = {
        {"vertex_index_zero", "f 0/1/1 2/2/2 3/3/3", "Face 2 uses vertex index 0, but vertex indices run from 1 to 3"},
        {"vertex_index_negative", "f 1/1/1 -1/2/2 3/3/3", "Face 2 uses vertex index -1, but vertex indices run from 1 to 3"},
        {"vertex_index_past_end", "f 1/1/1 2/2/2 4/3/3", "Face 2 uses vertex index 4, but vertex indices run from 1 to 3"},
        {"texture_index_zero", "f 1/0/1 2/2/2 3/3/3",
         "Face 2 uses texture coordinate index 0, but texture coordinate indices run from 1 to 3"},
        {"texture_index_negative", "f 1/1/1 2/-2/2 3/3/3",
         "Face 2 uses texture coordinate index -2, but texture coordinate indices run from 1 to 3"},
        {"texture_index_past_end", "f 1/1/1 2/2/2 3/99/3",
         "Face 2 uses texture coordinate index 99, but texture coordinate indices run from 1 to 3"},
        {"normal_index_zero", "f 1/1/0 2/2/2 3/3/3", "Face 2 uses normal index 0, but normal indices run from 1 to 3"},
        {"normal_index_negative", "f 1/1/1 2/2/-3 3/3/3", "Face 2 uses normal index -3, but normal indices run from 1 to 3"},
        {"normal_index_past_end", "f 1/1/1 2/2/2 3/3/4", "Face 2 uses normal index 4, but normal indices run from 1 to 3"},
        {"index_into_empty_list", "f 1/1/1 2/2/2 3/3/3\nv 0 0 0",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = std::string(triangle) + "f 1/1/1 2/2/2 3/3/3\n" + c.face + "\n";
        // Building a std::string from a null pointer is undefined, so the null case gets an empty
        // string until its real message is set below.
        std::string expected = c.line ? c.line : "";
        if (!c.line) {
            // This file has vertices and a normal but no "vt" line, so even index 1 has nothing to
            // refer to. Its only face is the bad one, hence "Face 1" in the message, which also
            // has no range to quote.
            text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n";
            expected = "Face 1 uses texture coordinate index 1, but the file defines no texture coordinates";
        }
        Load load = load_text(c.name, text, prefilled());
        EXPECT_FALSE(load.ok);
        EXPECT_EQ((std::vector<std::string>{"Loading OBJ file " + load.path + "...", expected}), load.lines);
        expect_untouched(load.lists);
    }
}

// ---- Hostile files: each ends in a clear result, never a read outside a list ---------

namespace {

// Whatever a file holds: on false nothing was appended, on true three entries a face in each list.
void expect_consistent(const Load& load, const Lists& before)
{
    if (!load.ok) {
        EXPECT_EQ(before.vertices.size(), load.lists.vertices.size());
        EXPECT_EQ(before.uvs.size(), load.lists.uvs.size());
        EXPECT_EQ(before.normals.size(), load.lists.normals.size());
        return;
    }
    // The sizes are unsigned, so a list that had shrunk would give a huge difference, not a
    // negative one. One prefilled entry and one face give 4 - 1 = 3.
    const size_t added = load.lists.vertices.size() - before.vertices.size();
    EXPECT_EQ(0u, added % 3);
    EXPECT_EQ(added, load.lists.uvs.size() - before.uvs.size());
    EXPECT_EQ(added, load.lists.normals.size() - before.normals.size());
    // The walk includes entries that were there before the load, so callers must prefill with w =
    // 1, as prefilled() does.
    for (const vec4& v : load.lists.vertices)
        EXPECT_EQ(1.0f, v[3]);
}

// Replaces each newline by the given ending, which may be longer than one character; all other
// characters pass through unchanged.
std::string with_line_ends(const std::string& text, const std::string& end)
{
    std::string out;
    for (char ch : text)
        out += ch == '\n' ? end : std::string(1, ch);
    return out;
}

} // namespace

TEST(ObjHostile, FilesThatLoad)
{
    const std::string good = std::string(triangle) + "f 1/1/1 2/2/2 3/3/3\n";
    const struct {
        const char* name;
        std::string text;
        int corners;
    } cases[] = {
        // Discarded whole.
        {"line_of_5000_characters", "# " + std::string(5000, 'a') + "\n" + good, 3},
        {"zero_bytes", good + std::string("\0\0junk\n", 7) + "v\0 1 2 3\n", 3},
        {"carriage_return_only_line_ends", with_line_ends(good, "\r"), 3},
        {"keyword_of_127_characters", std::string(127, 'x') + " 1\n" + good, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load load = load_text(c.name, c.text);
        EXPECT_TRUE(load.ok);
        EXPECT_EQ(loaded_lines(load.path, c.corners), load.lines);
        // These loads start from empty lists, so an empty Lists is the right state to compare
        // with.
        expect_consistent(load, Lists());
    }
}

// Nothing is said about which rounds load. The test wants the reader to return and to leave the
// lists in one of the two states expect_consistent allows.
TEST(ObjHostile, BinaryGarbage)
{
    // A fixed pseudo-random sequence, biased towards the reader's own characters.
    uint32_t state = 12345;
    const char alphabet[] = "vtnf/ -0123456789.e\n\r\t#\x01\xff";
    for (int round = 0; round < 50; round++) {
        std::string text;
        for (int i = 0; i < 2000; i++) {
            // Unsigned 32-bit arithmetic wraps the same way everywhere, so the texts are the same
            // in every run. The state carries on from round to round, which makes the rounds
            // differ.
            state = state * 1664525u + 1013904223u;
            // The top byte decides: about one time in four an arbitrary byte is added, otherwise a
            // character from the alphabet. The choice uses the upper bits because the low bits of
            // such a generator repeat quickly. The - 1 keeps the string's closing zero out of the
            // alphabet.
            text += (state >> 24) % 4 == 0 ? char(state >> 16) : alphabet[(state >> 16) % (sizeof alphabet - 1)];
        }
        Lists before = prefilled();
        Load load = load_text("garbage", text, before);
        SCOPED_TRACE(round);
        expect_consistent(load, before);
    }
}

TEST(ObjHostile, MillionFacesOnOneVertex)
{
    std::string text = "v 1 2 3\nvt 0 0\nvn 0 1 0\n";
    // Each face line is 20 characters with its newline, so this reserves the full 20 million at
    // once and the loop never has to move the text.
    text.reserve(text.size() + 20 * 1000000);
    for (int i = 0; i < 1000000; i++)
        text += "f 1/1/1 1/1/1 1/1/1\n";
    Load load = load_text("million_faces", text);
    EXPECT_TRUE(load.ok);
    EXPECT_EQ(loaded_lines(load.path, 3000000), load.lines);
    ASSERT_EQ(3000000u, load.lists.vertices.size());
    // The last corner of the last face, index 3 * 1000000 - 1, must still carry the z value of the
    // only vertex.
    EXPECT_EQ(3.0f, load.lists.vertices[2999999][2]);
}
