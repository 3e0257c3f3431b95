// Small real audio files for tests and benchmarks: the container bytes are made here, and tags
// and pictures are written with TagLib itself, so the files are what a tagger would leave.
#pragma once

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace oxle::test {

struct TestPicture {
  std::string mime;
  int type = 0;  // 3 is the front cover, 4 the back cover
  std::string bytes;
};

struct TestTags {
  std::string title, artist, album;
  std::vector<TestPicture> pictures;
};

inline void append_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void append_be(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// PCM WAV of silence: 8-bit samples, `frames` per channel.
inline std::string wav_bytes(std::uint32_t rate, std::uint16_t channels, std::uint32_t frames) {
  const std::uint32_t data_size = frames * channels;
  std::string out = "RIFF";
  append_le(out, 36 + data_size + (data_size & 1), 4);
  out += "WAVEfmt ";
  append_le(out, 16, 4);
  append_le(out, 1, 2);  // PCM
  append_le(out, channels, 2);
  append_le(out, rate, 4);
  append_le(out, rate * channels, 4);  // bytes per second
  append_le(out, channels, 2);          // block align
  append_le(out, 8, 2);                 // bits per sample
  out += "data";
  append_le(out, data_size, 4);
  out.append(data_size + (data_size & 1), static_cast<char>(0x80));
  return out;
}

// FLAC metadata alone (no audio frames): the stream information with the sample count.
inline std::string flac_bytes(std::uint32_t rate, std::uint64_t samples) {
  std::string out = "fLaC";
  out += static_cast<char>(0x80);  // last block, STREAMINFO
  append_be(out, 34, 3);
  append_be(out, 4096, 2);  // block sizes
  append_be(out, 4096, 2);
  append_be(out, 0, 3);  // frame sizes unknown
  append_be(out, 0, 3);
  append_be(out, (std::uint64_t{rate} << 44) | (std::uint64_t{1} << 41) | (std::uint64_t{15} << 36) |
                     (samples & 0xFFFFFFFFFull),
            8);  // rate, 2 channels, 16 bits, samples
  out.append(16, '\0');  // MD5
  return out;
}

// MPEG-1 Layer III at 128 kbit/s and 44.1 kHz: an information frame with a Xing header that
// counts `frames`, then that many silent frames of 1,152 samples.
inline std::string mp3_bytes(std::uint32_t frames) {
  constexpr int kFrameLength = 417;
  const std::string header = "\xFF\xFB\x90\x00";
  std::string info = header + std::string(32, '\0') + "Xing";
  append_be(info, 3, 4);  // frame count and byte count present
  append_be(info, frames, 4);
  append_be(info, static_cast<std::uint64_t>(frames + 1) * kFrameLength, 4);
  info.resize(kFrameLength, '\0');
  std::string out = info;
  for (std::uint32_t i = 0; i < frames; ++i) out += header + std::string(kFrameLength - 4, '\0');
  return out;
}

inline TagLib::ByteVector bytes_of(const std::string& s) {
  return TagLib::ByteVector(s.data(), static_cast<unsigned int>(s.size()));
}

inline TagLib::FLAC::Picture* flac_picture(const TestPicture& p) {
  auto* picture = new TagLib::FLAC::Picture;
  picture->setType(static_cast<TagLib::FLAC::Picture::Type>(p.type));
  picture->setMimeType(TagLib::String(p.mime, TagLib::String::UTF8));
  picture->setData(bytes_of(p.bytes));
  return picture;
}

inline void fill_id3v2(TagLib::ID3v2::Tag* tag, const TestTags& tags) {
  tag->setTitle(TagLib::String(tags.title, TagLib::String::UTF8));
  tag->setArtist(TagLib::String(tags.artist, TagLib::String::UTF8));
  tag->setAlbum(TagLib::String(tags.album, TagLib::String::UTF8));
  for (const TestPicture& p : tags.pictures) {
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType(TagLib::String(p.mime, TagLib::String::UTF8));
    frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(p.type));
    frame->setPicture(bytes_of(p.bytes));
    tag->addFrame(frame);
  }
}

inline void fill_xiph(TagLib::Ogg::XiphComment* comment, const TestTags& tags) {
  comment->setTitle(TagLib::String(tags.title, TagLib::String::UTF8));
  comment->setArtist(TagLib::String(tags.artist, TagLib::String::UTF8));
  comment->setAlbum(TagLib::String(tags.album, TagLib::String::UTF8));
  for (const TestPicture& p : tags.pictures) comment->addPicture(flac_picture(p));
}

// Writes `tags` into an existing file of the kind its extension names. FLAC pictures go into
// picture blocks; `comment_pictures` go into the Xiph comment after them.
inline bool write_tags(const std::filesystem::path& path, const TestTags& tags,
                       const std::vector<TestPicture>& comment_pictures = {}) {
  const std::string ext = path.extension().string();
  if (ext == ".mp3") {
    TagLib::MPEG::File file(path.c_str());
    fill_id3v2(file.ID3v2Tag(true), tags);
    return file.save();
  }
  if (ext == ".wav") {
    TagLib::RIFF::WAV::File file(path.c_str());
    fill_id3v2(file.ID3v2Tag(), tags);
    return file.save();
  }
  if (ext == ".flac") {
    TagLib::FLAC::File file(path.c_str());
    fill_xiph(file.xiphComment(true), {tags.title, tags.artist, tags.album, comment_pictures});
    for (const TestPicture& p : tags.pictures) file.addPicture(flac_picture(p));
    return file.save();
  }
  if (ext == ".ogg") {
    TagLib::Ogg::Vorbis::File file(path.c_str());
    fill_xiph(file.tag(), tags);
    return file.save();
  }
  if (ext == ".opus") {
    TagLib::Ogg::Opus::File file(path.c_str());
    fill_xiph(file.tag(), tags);
    return file.save();
  }
  if (ext == ".m4a") {
    TagLib::MP4::File file(path.c_str());
    TagLib::MP4::Tag* tag = file.tag();
    tag->setTitle(TagLib::String(tags.title, TagLib::String::UTF8));
    tag->setArtist(TagLib::String(tags.artist, TagLib::String::UTF8));
    tag->setAlbum(TagLib::String(tags.album, TagLib::String::UTF8));
    TagLib::MP4::CoverArtList covers;
    for (const TestPicture& p : tags.pictures) {
      const auto format = p.mime == "image/png" ? TagLib::MP4::CoverArt::PNG
                          : p.mime == "image/jpeg" ? TagLib::MP4::CoverArt::JPEG
                          : p.mime == "image/gif" ? TagLib::MP4::CoverArt::GIF
                                                  : TagLib::MP4::CoverArt::Unknown;
      covers.append(TagLib::MP4::CoverArt(format, bytes_of(p.bytes)));
    }
    if (!covers.isEmpty()) tag->setItem("covr", covers);
    return file.save();
  }
  return false;
}

}  // namespace oxle::test
