// The lyrics area of a server audio item's details page. The lyrics client lives with Now
// Playing; it plugs in here by exporting its component under this name with these props.

export interface DetailsLyricsProps {
  /** The server item id; the lyrics cache keeps the item's lyrics under it. */
  itemId: string;
  name: string;
  albumArtist: string;
  album: string;
  /** Run time in ticks of 100 ns, or null when the server gives none. */
  runTimeTicks: number | null;
}

/** Nothing until the lyrics client takes this place. */
export function DetailsLyrics(_props: DetailsLyricsProps) {
  return null;
}
