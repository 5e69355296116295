// INI files held in memory: an ordered list of sections, each an ordered
// list of key-value pairs, read once when the object is made and written
// only by UpdateFile.  Lookups compare names exactly (case matters) and
// take the first match.
//
// Read: lines end at CR, LF or CR LF and are read whole, however long;
// blanks and tabs before a line are skipped and empty lines ignored; "[name"
// up to "]" (or the end) starts a section; any other line after a section
// header is "key = value" (the key alone when there is no "=").  Written:
// "\n[name]\n" per section and "key=value\n" (or "key\n") per pair, with
// LF line ends, to a new file that replaces the old one only when it is
// complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/base/ansi_string.h"
#include "components/base/property.h"

namespace zelk {

// The string list the section and key listings fill: cleared, then added to.
class TStringsSink {
 public:
  virtual ~TStringsSink() = default;
  virtual void Clear() = 0;
  virtual void Add(const AnsiString& text) = 0;
};

// What an INI file's names and values are in memory: host text as the
// file holds it (UTF-8: paths), or the screen set's text that windows show
// (a workspace's and a window's names), which the file holds in UTF-8 and
// reads back whole (a line of an older file that is not UTF-8 is read as
// the screen set's bytes).
enum class IniText { kHost, kScreen };

class TMemIniFile : public TObject {
 public:
  // The file is written for its user alone (0600) when it is made; one
  // that is there keeps its permissions.
  explicit TMemIniFile(const AnsiString& file_name, IniText text = IniText::kHost);
  ~TMemIniFile() override;

  virtual void Clear();
  virtual void DeleteKey(const AnsiString& section, const AnsiString& key);
  virtual bool SectionExists(const AnsiString& section) const;
  virtual void EraseSection(const AnsiString& section);
  virtual void ReadSection(const AnsiString& section, TStringsSink& keys) const;
  virtual void ReadSections(TStringsSink& sections) const;
  virtual void ReadSectionValues(const AnsiString& section, TStringsSink& values) const;
  // The value, or the default when the section, the key or the value is
  // missing or empty.
  virtual AnsiString ReadString(const AnsiString& section, const AnsiString& key,
                                const AnsiString& default_value) const;
  virtual void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value);
  // The value as an integer (blanks and tabs around it allowed), or the
  // default when it is missing, empty or not an integer.
  virtual int32_t ReadInteger(const AnsiString& section, const AnsiString& key, int32_t default_value) const;
  virtual void WriteInteger(const AnsiString& section, const AnsiString& key, int32_t value);
  // Writes the whole memory image to the file: to a new file beside it that
  // then takes its name, so a failure leaves the old file whole; an image
  // with nothing in it makes no file where none is.  Answers 0, or the
  // system's error number when the file could not be written.
  virtual int UpdateFile();
  virtual AnsiString GetFileName() const { return file_name_; }

  // The file's text as UpdateFile writes it (UTF-8).
  std::string Text() const;

 private:
  struct Pair {
    AnsiString key;
    AnsiString value;
  };
  struct Section {
    AnsiString name;
    std::vector<Pair> pairs;
  };
  void Parse(std::FILE* file);
  Section* FindSection(const AnsiString& name);
  const Section* FindSection(const AnsiString& name) const;

  AnsiString file_name_;
  IniText text_;
  std::vector<Section> sections_;
};

}  // namespace zelk
