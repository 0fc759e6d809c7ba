// How the information panel and the GPS position read the EXIF reader's formatted descriptions.

/** A description counts when it is a non-empty text, or a number other than 0 and NaN. */
function isPresentDescription(description) {
  if (typeof description === 'string') return description !== '';
  if (typeof description === 'number') return description !== 0 && !Number.isNaN(description);
  return false;
}

/** The description of tag `name` in the flat tag map when it counts as present, else null. */
export function presentDescription(exifTags, name) {
  const description = exifTags?.[name]?.description;
  return isPresentDescription(description) ? description : null;
}
