import { checkServerUrl } from './mediaServerApi';

describe('server address check', () => {
  it.each([
    ['https://media.example.com/', 'https://media.example.com'],
    ['http://localhost:8096', 'http://localhost:8096'],
    ['127.0.0.1:8096', 'http://127.0.0.1:8096'],
    ['http://10.1.2.3', 'http://10.1.2.3'],
    ['http://172.31.0.1/jf/#x', 'http://172.31.0.1/jf'],
    ['http://169.254.0.9', 'http://169.254.0.9'],
    ['http://[fd00::1]:8096', 'http://[fd00::1]:8096'],
    ['http://[fe80::1]', 'http://[fe80::1]'],
    ['http://[::1]', 'http://[::1]'],
    ['http://nas.local', 'http://nas.local'],
  ])('accepts %s as %s', (address, base) => {
    expect(checkServerUrl(address)).toBe(base);
  });

  it.each([
    ['  ', 'Enter a Jellyfin server URL'],
    ['ftp://host', 'Enter a valid HTTP or HTTPS Jellyfin server URL'],
    ['https://u:p@host', 'Enter a valid HTTP or HTTPS Jellyfin server URL'],
    ['http://172.32.0.1', 'Plain HTTP is allowed only for a local or private-network Jellyfin server. Use HTTPS for remote servers.'],
    ['http://media.example.com', 'Plain HTTP is allowed only for a local or private-network Jellyfin server. Use HTTPS for remote servers.'],
    ['http://[2001:db8::1]', 'Plain HTTP is allowed only for a local or private-network Jellyfin server. Use HTTPS for remote servers.'],
  ])('refuses %j', (address, message) => {
    expect(() => checkServerUrl(address)).toThrow(message);
  });
});
