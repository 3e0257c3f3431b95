/*
 * Reads title, artist, album, cover and duration of an audio file through TagLib. read_audio_file
 * turns the descriptor into a stream and read_stream picks a reader by extension; for ogg and oga
 * the content decides. The readers refuse a file TagLib finds invalid, take the text from a single
 * tag, offer pictures to a CoverChooser until it is settled, and compute the length from sample
 * counts where they can, else from TagLib's rounded milliseconds. Tag and picture pointers belong
 * to the TagLib file object, so they are used only inside the reader that opened it.
 */
#include "media/tag_reader.h"

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/infotag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>
#include <taglib/oggflacfile.h>
#include <taglib/oggpageheader.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xingheader.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

#include "storage/text.h"

namespace oxle::media {
namespace {

// TagLib reports oddities of damaged files on stderr; the program logs nothing.
class SilentListener final : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

// TagLib keeps the pointer it is given, so the listener has to be static and outlive the call.
// call_once makes simultaneous first readers install it once.
void silence_taglib() {
  static SilentListener listener;
  static std::once_flag once;
  std::call_once(once, [] { TagLib::setDebugListener(&listener); });
}

// to8Bit(true) asks for UTF-8; the default would be Latin-1 and lose other characters.
std::string utf8(const TagLib::String& s) { return storage::lossy_utf8(s.to8Bit(true)); }

// Emptiness is tested again after the conversion, because AudioFileTags promises that a text is
// either absent or not empty.
std::optional<std::string> item_text(const TagLib::String& s) {
  if (s.isEmpty()) return std::nullopt;
  std::string text = utf8(s);
  if (text.empty()) return std::nullopt;
  return text;
}

// Assigns all three fields, absent ones included, so calling it for a second tag would wipe what
// the first one gave.
void take_text(const TagLib::Tag* tag, AudioFileTags& out) {
  if (!tag) return;
  out.title = item_text(tag->title());
  out.artist = item_text(tag->artist());
  out.album = item_text(tag->album());
}

// The primary tag when the file has it, else the first tag it holds, in the reader's order.
template <typename... Tags>
void take_first_text(AudioFileTags& out, const Tags*... held) {
  // The first tag present wins even if it lacks fields, and tags are never mixed: if an ID3v2 tag
  // holds just a title, the album stays absent although an ID3v1 tag has one.
  for (const TagLib::Tag* tag : {static_cast<const TagLib::Tag*>(held)...}) {
    if (tag) return take_text(tag, out);
  }
}

void consider(CoverChooser& chooser, const TagLib::String& stored_mime, int type,
              const TagLib::ByteVector& data) {
  chooser.consider(picture_mime_text(stored_mime.to8Bit(true)), type, data.data(), data.size());
}

void id3v2_pictures(const TagLib::ID3v2::Tag* tag, CoverChooser& chooser) {
  if (!tag) return;
  // ID3v2.2 PIC frames arrive converted to APIC frames.
  for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
    // Once the chooser has settled, the remaining pictures need not be looked at.
    if (chooser.settled()) return;
    // The list holds base class pointers, and a frame with this id may be of another class, for
    // instance one TagLib could not decode. The cast gives null for it and it is skipped.
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (!picture) continue;
    consider(chooser, picture->mimeType(), picture->type(), picture->picture());
  }
}

// Serves both FLAC picture blocks and the pictures in a Xiph comment, since TagLib gives them as
// the same type.
void flac_pictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures, CoverChooser& chooser) {
  for (const TagLib::FLAC::Picture* picture : pictures) {
    if (chooser.settled()) return;
    if (picture) consider(chooser, picture->mimeType(), picture->type(), picture->data());
  }
}

void xiph_pictures(TagLib::Ogg::XiphComment* comment, CoverChooser& chooser) {
  if (comment) flac_pictures(comment->pictureList(), chooser);
}

// MP4 stores a format code rather than a MIME text, and no picture type.
void mp4_pictures(const TagLib::MP4::Tag* tag, CoverChooser& chooser) {
  if (!tag || !tag->contains("covr")) return;
  for (const TagLib::MP4::CoverArt& art : tag->item("covr").toCoverArtList()) {
    if (chooser.settled()) return;
    // Stays empty for a format code not listed below; the picture is still offered, with -1
    // standing for the missing type.
    std::optional<std::string> mime;
    switch (art.format()) {
      case TagLib::MP4::CoverArt::JPEG: mime = "image/jpeg"; break;
      case TagLib::MP4::CoverArt::PNG: mime = "image/png"; break;
      case TagLib::MP4::CoverArt::BMP: mime = "image/bmp"; break;
      case TagLib::MP4::CoverArt::GIF: mime = "image/gif"; break;
      default: break;
    }
    // data() returns by value, so the vector is kept in a local for the pointer and the size to
    // come from one live buffer.
    const TagLib::ByteVector data = art.data();
    chooser.consider(mime, -1, data.data(), data.size());
  }
}

std::uint64_t rounded_length(const TagLib::AudioProperties* properties) {
  if (!properties) return 0;
  // A negative length is raised to 0 before the cast, which would otherwise turn -1 into an
  // enormous number.
  return static_cast<std::uint64_t>(std::max(0, properties->lengthInMilliseconds()));
}

// A count or rate of 0 or less means the exact length is not known, and TagLib's own figure is
// used.
std::uint64_t frames_length(std::uint64_t frames, int rate,
                            const TagLib::AudioProperties* fallback) {
  if (frames > 0 && rate > 0) return frames_to_ms(frames, static_cast<std::uint64_t>(rate));
  return rounded_length(fallback);
}

// From the sample frames a format's header states, where its properties hold them.
template <typename Properties>
std::uint64_t stated_frames_length(const Properties* p) {
  // The properties are passed a second time as the fallback, for a header that states no sample
  // count.
  return p ? frames_length(p->sampleFrames(), p->sampleRate(), p) : 0;
}

// TagLib gives Ogg lengths rounded to the millisecond; the granule positions of the first and
// last page give the samples themselves.
std::uint64_t ogg_length(TagLib::Ogg::File& file, int rate, std::uint64_t skipped,
                         const TagLib::AudioProperties* fallback) {
  const TagLib::Ogg::PageHeader* first = file.firstPageHeader();
  const TagLib::Ogg::PageHeader* last = file.lastPageHeader();
  if (!first || !last) return rounded_length(fallback);
  // A granule position counts samples up to the end of a page; -1 marks a page on which no packet
  // ends.
  const long long start = first->absoluteGranularPosition();
  const long long end = last->absoluteGranularPosition();
  // Checked before the casts below: with a difference no larger than `skipped`, the unsigned
  // subtraction would wrap or leave nothing to measure.
  if (start < 0 || end < 0 || end - start <= static_cast<long long>(skipped))
    return rounded_length(fallback);
  // For example, start 0, end 48312 and 312 skipped samples leave 48000 frames, which at 48000 per
  // second is 1000 ms.
  return frames_length(static_cast<std::uint64_t>(end - start) - skipped, rate, fallback);
}

// With a Xing or VBRI header the frame count is known: frames times samples per frame. Without
// one TagLib's estimate from the bit rate is all there is.
std::uint64_t mpeg_length(TagLib::MPEG::File& file) {
  const TagLib::MPEG::Properties* properties = file.audioProperties();
  if (!properties) return 0;
  const TagLib::MPEG::XingHeader* xing = properties->xingHeader();
  const long offset = file.firstFrameOffset();
  // The offset is negative when no MPEG frame was found, and then there is no header to read
  // below.
  if (!xing || !xing->isValid() || offset < 0) return rounded_length(properties);
  // The Xing header counts frames but does not say how many samples each one has, which depends on
  // MPEG version and layer. The first frame's header supplies that and the sample rate.
  const TagLib::MPEG::Header header(&file, offset, false);
  if (!header.isValid() || header.samplesPerFrame() <= 0) return rounded_length(properties);
  // Widened before multiplying so that the product cannot overflow 32 bits. 1000 frames of 1152
  // samples are 1152000 samples, which at 44100 per second gives 26122 ms.
  const std::uint64_t samples = static_cast<std::uint64_t>(xing->totalFrames()) *
                                static_cast<std::uint64_t>(header.samplesPerFrame());
  return frames_length(samples, header.sampleRate(), properties);
}

// The text and cover of an Ogg file, all of which its comment block holds.
AudioFileTags comment_tags(TagLib::Ogg::XiphComment* comment) {
  // Both helpers below accept null, which read_ogg_flac passes when the file has no comment block.
  AudioFileTags out;
  take_text(comment, out);
  CoverChooser chooser;
  xiph_pictures(comment, chooser);
  out.cover = chooser.take();
  return out;
}

std::expected<AudioFileTags, std::string> unreadable() {
  return std::unexpected(std::string(kUnreadableAudio));
}

std::expected<AudioFileTags, std::string> read_mpeg(TagLib::IOStream& stream) {
  // The last argument makes TagLib read the audio properties, which mpeg_length needs. The file
  // object only borrows the stream, which must outlive it.
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true);
  if (!file.isValid()) return unreadable();
  AudioFileTags out;
  // TagLib may return a tag object even when the file on disk has no such tag, so the has...()
  // calls decide which pointers count. An empty tag would otherwise win and hide the text of a
  // later one.
  take_first_text(out, file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr,
                  file.hasAPETag() ? file.APETag() : nullptr,
                  file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr);
  CoverChooser chooser;
  if (file.hasID3v2Tag()) id3v2_pictures(file.ID3v2Tag(), chooser);
  out.cover = chooser.take();
  out.duration_ms = mpeg_length(file);
  return out;
}

std::expected<AudioFileTags, std::string> read_mp4(TagLib::IOStream& stream) {
  TagLib::MP4::File file(&stream, true);
  if (!file.isValid()) return unreadable();
  AudioFileTags out;
  // Null when there is no MP4 tag; the text and picture helpers both accept that.
  const TagLib::MP4::Tag* tag = file.hasMP4Tag() ? file.tag() : nullptr;
  take_text(tag, out);
  CoverChooser chooser;
  mp4_pictures(tag, chooser);
  out.cover = chooser.take();
  // The format keeps its duration in its own time scale, which TagLib does not expose.
  out.duration_ms = rounded_length(file.audioProperties());
  return out;
}

std::expected<AudioFileTags, std::string> read_flac(TagLib::IOStream& stream) {
  TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true);
  if (!file.isValid()) return unreadable();
  AudioFileTags out;
  TagLib::Ogg::XiphComment* comment = file.hasXiphComment() ? file.xiphComment() : nullptr;
  TagLib::ID3v2::Tag* id3v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
  take_first_text(out, comment, id3v2, file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr);
  CoverChooser chooser;
  // The picture blocks belong with the comment block: both are the format's own tag.
  flac_pictures(file.pictureList(), chooser);
  // Pictures are offered in the order blocks, comment, ID3v2. Once the chooser has settled, the
  // later calls return at their first picture.
  xiph_pictures(comment, chooser);
  id3v2_pictures(id3v2, chooser);
  out.cover = chooser.take();
  out.duration_ms = stated_frames_length(file.audioProperties());
  return out;
}

std::expected<AudioFileTags, std::string> read_wav(TagLib::IOStream& stream) {
  TagLib::RIFF::WAV::File file(&stream, true);
  if (!file.isValid()) return unreadable();
  AudioFileTags out;
  TagLib::ID3v2::Tag* id3v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
  // ID3v2 comes before the INFO chunk, which carries text only, so pictures are sought in the
  // ID3v2 tag alone.
  take_first_text(out, id3v2, file.hasInfoTag() ? file.InfoTag() : nullptr);
  CoverChooser chooser;
  id3v2_pictures(id3v2, chooser);
  out.cover = chooser.take();
  out.duration_ms = stated_frames_length(file.audioProperties());
  return out;
}

// Vorbis and Speex count granules in samples from the first page on.
template <typename File>
std::expected<AudioFileTags, std::string> read_ogg(TagLib::IOStream& stream) {
  File file(&stream, true);
  if (!file.isValid()) return unreadable();
  AudioFileTags out = comment_tags(file.tag());
  const auto* p = file.audioProperties();
  // The codec's own rate is also the granule rate here and nothing is skipped, unlike in
  // read_opus.
  out.duration_ms = p ? ogg_length(file, p->sampleRate(), 0, p) : 0;
  return out;
}

// Opus granules run at 48 kHz and include the decoder's pre-skip, given in its first packet.
std::expected<AudioFileTags, std::string> read_opus(TagLib::IOStream& stream) {
  TagLib::Ogg::Opus::File file(&stream, true);
  if (!file.isValid()) return unreadable();
  AudioFileTags out = comment_tags(file.tag());
  const auto* p = file.audioProperties();
  const TagLib::ByteVector head = file.packet(0);
  // The pre-skip is a little-endian 16-bit number in bytes 10 and 11, hence the minimum of 12
  // bytes and the `false` for byte order: 0x38 0x01 gives 312. If the packet is not such a header,
  // TagLib's rounded length is used.
  if (p && head.size() >= 12 && head.startsWith("OpusHead"))
    out.duration_ms = ogg_length(file, 48000, head.toUShort(10, false), p);
  else
    out.duration_ms = rounded_length(p);
  return out;
}

std::expected<AudioFileTags, std::string> read_ogg_flac(TagLib::IOStream& stream) {
  TagLib::Ogg::FLAC::File file(&stream, true);
  if (!file.isValid()) return unreadable();
  AudioFileTags out = comment_tags(file.hasXiphComment() ? file.tag() : nullptr);
  const TagLib::FLAC::Properties* p = file.audioProperties();
  // A stream whose header states no sample count is measured by its page positions, and ogg_length
  // falls back to the rounded length if those are no use either.
  if (p && p->sampleFrames() > 0)
    out.duration_ms = stated_frames_length(p);
  else
    out.duration_ms = p ? ogg_length(file, p->sampleRate(), 0, p) : 0;
  return out;
}

// An Ogg file may carry any of the codecs; its first page says which.
std::expected<AudioFileTags, std::string> read_any_ogg(TagLib::IOStream& stream) {
  if (TagLib::Ogg::Vorbis::File::isSupported(&stream))
    return read_ogg<TagLib::Ogg::Vorbis::File>(stream);
  if (TagLib::Ogg::Opus::File::isSupported(&stream)) return read_opus(stream);
  if (TagLib::Ogg::FLAC::File::isSupported(&stream)) return read_ogg_flac(stream);
  if (TagLib::Ogg::Speex::File::isSupported(&stream))
    return read_ogg<TagLib::Ogg::Speex::File>(stream);
  // Reached by an Ogg file with another codec and by a file that is not Ogg at all.
  return unreadable();
}

// Compares exactly, so the extension must already be in lower case, as read_audio_file passes it.
// An extension not listed is refused before any TagLib file object is made.
std::expected<AudioFileTags, std::string> read_stream(TagLib::IOStream& stream,
                                                      const std::string& extension) {
  if (extension == "mp3" || extension == "aac") return read_mpeg(stream);
  if (extension == "m4a") return read_mp4(stream);
  if (extension == "flac") return read_flac(stream);
  if (extension == "wav") return read_wav(stream);
  if (extension == "opus") return read_opus(stream);
  if (extension == "ogg" || extension == "oga") return read_any_ogg(stream);
  return unreadable();
}

}  // namespace

// Whole seconds and the remainder are converted apart, so `frames` itself is never multiplied by
// 1000 and large counts do not overflow. 100000 frames at 44100 give 2 s plus 11800 frames: 2000 +
// 267 = 2267 ms. A rate of 0 gives 0 instead of a division by zero.
std::uint64_t frames_to_ms(std::uint64_t frames, std::uint64_t rate) {
  if (rate == 0) return 0;
  return frames / rate * 1000 + frames % rate * 1000 / rate;
}

std::expected<AudioFileTags, std::string> read_audio_file(platform::UniqueFd fd,
                                                          std::string_view extension) {
  // Done before any TagLib object exists, so that opening the stream is already silent.
  silence_taglib();
  // From here on `fd` no longer closes the descriptor; either the stream or the explicit close
  // below must.
  const int raw = fd.release();
  TagLib::FileStream stream(raw, true);  // owns the descriptor once open
  if (!stream.isOpen()) {
    ::close(raw);
    return unreadable();
  }
  // Covers parsing as a whole. Unwinding destroys the reader's objects, and the stream still
  // closes the descriptor when the function returns.
  try {
    return read_stream(stream, storage::ascii_lower(extension));
  } catch (const std::exception&) {
    // An allocation that a damaged size field asked for, for one.
    return unreadable();
  }
}

}  // namespace oxle::media
