% Flat keys of one to seven flats in the treble, bass, alto, tenor and soprano clefs: every
% line starts with its clef and key, the keys change inside the lines, and each clef ends with a
% return to C major, cancelled by naturals.
\version "2.24.0"
\header { title = "Flat keys" tagline = ##f }
\paper { page-count = 1 ragged-last = ##f }
\layout { \context { \Score \override NonMusicalPaperColumn.line-break-permission = ##f } }
\score {
  \new Staff {
    \clef treble \key f \major b'1 | \key bes \major b'1 | \key ees \major b'1 | \key aes \major b'1 | \break
    \key des \major b'1 | \key ges \major b'1 | \key ces \major b'1 | \key c \major b'1 | \break
    \clef bass \key f \major d1 | \key bes \major d1 | \key ees \major d1 | \key aes \major d1 | \break
    \key des \major d1 | \key ges \major d1 | \key ces \major d1 | \key c \major d1 | \break
    \clef alto \key f \major c'1 | \key bes \major c'1 | \key ees \major c'1 | \key aes \major c'1 | \break
    \key des \major c'1 | \key ges \major c'1 | \key ces \major c'1 | \key c \major c'1 | \break
    \clef tenor \key f \major a1 | \key bes \major a1 | \key ees \major a1 | \key aes \major a1 | \break
    \key des \major a1 | \key ges \major a1 | \key ces \major a1 | \key c \major a1 | \break
    \clef soprano \key f \major g'1 | \key bes \major g'1 | \key ees \major g'1 | \key aes \major g'1 | \break
    \key des \major g'1 | \key ges \major g'1 | \key ces \major g'1 | \key c \major g'1 |
    \bar "|."
  }
  \layout { }
}
