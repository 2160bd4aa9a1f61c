// The peers the image tests compare with: ImageMagick makes the files,
// Pillow reads their pixels, tiffdump lists TIFF directories. All run
// through an argument vector.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "images/BmpParser.h"
#include "images/PngParser.h"
#include "images/PngRenderer.h"
#include "images/TiffParser.h"
#include "io/MemoryFile.h"

inline const char* kConvert = "/usr/bin/convert";
inline const char* kPython = "/usr/bin/python3";

inline void registerImageTestClasses() {
    registerPictureClasses();
    registerBinaryParserClasses();
    registerPngParser();
    registerPngRenderer();
    registerBmpParser();
    registerTiffParser();
}

// Makes a file with ImageMagick: convert <arguments...> <output>.
inline bool magick(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<std::string> argv = {kConvert};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(output);
    ProgramResult result = runProgram(argv, ProgramErrors::merged);
    if (!result.ok()) ADD_FAILURE() << "convert failed: " << result.output;
    return result.ok();
}

// Many files in one ImageMagick run: each job's arguments (a picture and
// its settings) in parentheses of their own, written to its output.
struct MagickJob {
    std::vector<std::string> arguments;
    std::string output;  // with its format prefix, "PNG24:/path"
};

inline bool magickAll(const std::vector<MagickJob>& jobs) {
    std::vector<std::string> argv = {kConvert, "-respect-parentheses"};
    for (const MagickJob& job : jobs) {
        argv.push_back("(");
        argv.insert(argv.end(), job.arguments.begin(), job.arguments.end());
        argv.insert(argv.end(), {"-write", job.output, "+delete", ")"});
    }
    argv.insert(argv.end(), {"xc:none", "null:"});
    ProgramResult result = runProgram(argv, ProgramErrors::merged);
    if (!result.ok()) ADD_FAILURE() << "convert failed: " << result.output;
    return result.ok();
}

inline std::string helperScript(const char* name) { return std::string(MIROVEX_IMAGES_SCRIPTS) + "/" + name; }

struct Rgba {
    int width = 0, height = 0;
    std::string pixels;
};

// Pillow reads every file once; each answer is then read from F.rgba.
inline bool runPillow(const std::vector<std::string>& files) {
    std::vector<std::string> argv = {kPython, helperScript("pillow_rgba.py")};
    argv.insert(argv.end(), files.begin(), files.end());
    ProgramResult result = runProgram(argv, ProgramErrors::merged);
    if (!result.ok()) ADD_FAILURE() << "Pillow failed: " << result.output;
    return result.ok();
}

inline Rgba pillowAnswer(const std::string& file) {
    Rgba rgba;
    std::string bytes = TempDir::read(file + ".rgba");
    size_t newline = bytes.find('\n');
    if (newline == std::string::npos) return rgba;
    std::sscanf(bytes.c_str(), "%d %d", &rgba.width, &rgba.height);
    rgba.pixels = bytes.substr(newline + 1);
    return rgba;
}

// The RGBA bytes of one of our pictures.
inline Rgba ourRgba(Picture* image) {
    Rgba rgba;
    if (!image) return rgba;
    rgba.width = image->getWidth();
    rgba.height = image->getHeight();
    rgba.pixels.assign(image->m_rgba.begin(), image->m_rgba.end());
    return rgba;
}

// Where two pictures first differ, for a readable failure.
inline std::string firstDifference(const Rgba& ours, const Rgba& peer) {
    if (ours.width != peer.width || ours.height != peer.height)
        return "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + " vs " +
               std::to_string(peer.width) + "x" + std::to_string(peer.height);
    for (size_t i = 0; i < ours.pixels.size() && i < peer.pixels.size(); ++i)
        if (ours.pixels[i] != peer.pixels[i]) {
            size_t pixel = i / 4;
            return "pixel (" + std::to_string(pixel % ours.width) + ", " + std::to_string(pixel / ours.width) +
                   ") byte " + std::to_string(i % 4) + ": " + std::to_string(uint8_t(ours.pixels[i])) + " vs " +
                   std::to_string(uint8_t(peer.pixels[i]));
        }
    return ours.pixels.size() == peer.pixels.size() ? "" : "length";
}

// A file's bytes as the byte array a parser is given.
inline SmartInterface<IByteArray, &IID_IByteArray> byteArrayOf(const std::string& bytes) {
    OutputStreamPtr stream = newByteArrayStream();
    stream->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return SmartInterface<IByteArray, &IID_IByteArray>(stream.get());
}

template <class P>
SmartObject<Object> parseWith(P* parser, IByteArray* bytes, const char* name) {
    parser->setByteArray(bytes);
    return parser->parse(String(name));
}
