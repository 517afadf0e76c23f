% Sharp keys of one to seven sharps in the treble, bass, alto, tenor and soprano clefs: every
% line starts with its clef and key, the keys change inside the lines, and each clef ends with a
% return to C major, cancelled by naturals.
\version "2.24.0"
\header { title = "Sharp keys" tagline = ##f }
\paper { page-count = 1 ragged-last = ##f }
\layout { \context { \Score \override NonMusicalPaperColumn.line-break-permission = ##f } }
\score {
  \new Staff {
    \clef treble \key g \major b'1 | \key d \major b'1 | \key a \major b'1 | \key e \major b'1 | \break
    \key b \major b'1 | \key fis \major b'1 | \key cis \major b'1 | \key c \major b'1 | \break
    \clef bass \key g \major d1 | \key d \major d1 | \key a \major d1 | \key e \major d1 | \break
    \key b \major d1 | \key fis \major d1 | \key cis \major d1 | \key c \major d1 | \break
    \clef alto \key g \major c'1 | \key d \major c'1 | \key a \major c'1 | \key e \major c'1 | \break
    \key b \major c'1 | \key fis \major c'1 | \key cis \major c'1 | \key c \major c'1 | \break
    \clef tenor \key g \major a1 | \key d \major a1 | \key a \major a1 | \key e \major a1 | \break
    \key b \major a1 | \key fis \major a1 | \key cis \major a1 | \key c \major a1 | \break
    \clef soprano \key g \major g'1 | \key d \major g'1 | \key a \major g'1 | \key e \major g'1 | \break
    \key b \major g'1 | \key fis \major g'1 | \key cis \major g'1 | \key c \major g'1 |
    \bar "|."
  }
  \layout { }
}
