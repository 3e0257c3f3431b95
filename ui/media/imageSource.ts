// Which image addresses the media pages show: approved local files, covers the back end read
// from tags, and images of the configured server. Anything else is not loaded.
import { checkServerUrl } from './mediaServerApi';

const COVER_DATA = /^data:image\/(png|jpeg|webp);base64,/;

export function isAllowedImage(src: string, serverUrl: string): boolean {
  if (src.startsWith('asset://localhost/') || COVER_DATA.test(src)) return true;
  if (serverUrl.trim() === '') return false;
  try {
    return src.startsWith(`${checkServerUrl(serverUrl)}/`);
  } catch {
    return false;
  }
}
