% Grace notes, slashed and plain, single and in beamed pairs, before notes with stems up and down,
% some with an accidental, in lines of ordinary density.
\version "2.24.0"
\header { title = "Graces" tagline = ##f }
\paper { system-count = 8 page-count = 1 }
\score {
  \new Staff {
    \relative c'' {
      \clef treble \time 4/4
      \acciaccatura d8 c8 b \grace b8 a8 g \acciaccatura e'8 d8 c \grace g8 f8 e |
      \acciaccatura a8 g8 f \grace c'8 b8 a \appoggiatura e'8 d4 c |
      \grace { c16 d } e8 d \acciaccatura f8 e8 d \grace d8 c8 b \acciaccatura b8 a8 g | \break
      \acciaccatura g8 f8 e \grace a8 g8 f \acciaccatura c'8 b8 a \grace e'8 d8 c |
      \acciaccatura f,8 e8 d \grace g8 f8 e \acciaccatura d'8 c4 b |
      \grace b8 a8 g \acciaccatura c8 b8 a \grace d8 c8 b \acciaccatura e8 d8 c | \break
      \clef bass
      \acciaccatura d,,8 c8 b \grace b8 a8 g \acciaccatura e'8 d8 c \grace g8 f8 e |
      \acciaccatura a8 g8 f \grace c'8 b8 a \appoggiatura e'8 d4 c |
      \grace { c16 d } e8 d \acciaccatura f8 e8 d \grace d8 c8 b \acciaccatura b8 a8 g | \break
      \acciaccatura g8 f8 e \grace a8 g8 f \acciaccatura c'8 b8 a \grace e'8 d8 c |
      \acciaccatura f,8 e8 d \grace g8 f8 e \acciaccatura d'8 c4 b |
      \grace b8 a8 g \acciaccatura c8 b8 a \grace d8 c8 b \acciaccatura e8 d8 c | \break
      \clef treble
      \acciaccatura fis8 e4 \grace gis8 a4 \acciaccatura bes8 a4 \grace cis8 d4 |
      \acciaccatura c8 b4 \grace es8 d4 \acciaccatura fis8 g4 \grace b,8 c4 |
      \acciaccatura fis,8 e4 \grace gis8 a4 \acciaccatura bes8 a4 \grace cis8 d4 | \break
      \acciaccatura c8 b4 \grace es8 d4 \acciaccatura fis8 g4 \grace b,8 c4 |
      \acciaccatura d8 c4 \grace b8 a4 \acciaccatura e'8 d4 \grace g,8 f4 |
      \acciaccatura a8 g4 \grace c8 b4 \acciaccatura e8 d4 \grace f8 e4 | \break
      \acciaccatura d8 c8[ b] \grace b8 a8[ g] \acciaccatura e'8 d8[ c] \grace g8 f8[ e] |
      \acciaccatura a8 g8[ f] \grace c'8 b8[ a] \acciaccatura e'8 d8[ c] \grace b8 a4 |
      \grace { a16 b } c8 d \acciaccatura f8 e8 d \grace d8 c8 b \acciaccatura b8 a8 g | \break
      \acciaccatura a8 g4 \grace c8 b4 \acciaccatura e8 d4 \grace f8 e4 |
      \acciaccatura d8 c4 \grace b8 a4 \acciaccatura e'8 d4 \grace g,8 f4 |
      \acciaccatura d'8 c1 |
      \bar "|."
    }
  }
  \layout { }
}
