import { httpsImage, isStale, isWebAddress, jiraIssueKey, parentIssueAddress, presetTitle, readJiraResult, relativeAge } from './jiraIssue';

it('finds the issue key the way the page tests an address', () => {
  const cases: [string, string | null, string][] = [
    ['https://acme.atlassian.net/browse/ABC-12', 'ABC-12', 'ABC-12'],
    ['https://acme.atlassian.net/jira/software/projects/ABC/boards/1?selectedIssue=X', null, 'acme.atlassian.net'],
    ['https://acme.atlassian.net/browse/ABC-12/comments', 'ABC-12', 'ABC-12'],
    ['https://atlassian.net/browse/ABC-12', null, 'atlassian.net'],
    ['https://example.com/browse/ABC-12', null, 'example.com'],
    ['not an address', null, ''],
  ];
  for (const [address, key, title] of cases) {
    expect(jiraIssueKey(address), address).toBe(key);
    expect(presetTitle(address), address).toBe(title);
  }
  expect(presetTitle('')).toBe('');
});

it('takes only web addresses with a host for quick entry', () => {
  expect(['https://a.b/c', ' HTTP://a.b ', 'https://x'].map(isWebAddress)).toEqual([true, true, true]);
  expect(['ftp://a.b', 'https://', 'mailto:a@b.c', 'www.example.com', 'http:/a'].map(isWebAddress)).toEqual([false, false, false, false, false]);
});

it('maps the record, turning fields of another type into null or 0', () => {
  const text = JSON.stringify({
    key: 'ABC-1',
    summary: 'S',
    status: 'Done',
    source: 'api',
    issue_type: 'Bug',
    issue_icon_url: 5,
    parent_key: 'ABC-0',
    parent_summary: null,
    updated: '2024-01-01T00:00:00.000+0000',
    subtask_count: null,
    assignee_name: 'Kim',
    assignee_avatar_url: ['x'],
  });
  expect(readJiraResult(text, 42)).toEqual({
    key: 'ABC-1',
    summary: 'S',
    status: 'Done',
    details: {
      issueType: 'Bug',
      issueIconUrl: null,
      parentKey: 'ABC-0',
      parentSummary: null,
      updated: '2024-01-01T00:00:00.000+0000',
      subtaskCount: 0,
      assigneeName: 'Kim',
      assigneeAvatarUrl: null,
      lastFetched: 42,
    },
  });
  for (const bad of ['not json', '[]', 'null', '{"summary":"no key"}', 17]) expect(readJiraResult(bad, 0)).toBeNull();
});

it('tells the age of an update and when a link is due for a refresh', () => {
  const now = Date.parse('2024-05-10T12:00:00Z');
  const cases: [string | null, string][] = [
    [null, 'Unknown'],
    ['garbage', 'Unknown'],
    ['2024-05-10T11:59:30.000+0000', 'Just now'],
    ['2024-05-10T11:15:00.000+0000', '45m ago'],
    ['2024-05-10T14:00:00.000+0400', '2h ago'],
    ['2024-05-07T11:00:00.000Z', '3d ago'],
  ];
  for (const [updated, text] of cases) expect(relativeAge(updated, now), String(updated)).toBe(text);
  expect(isStale({}, now)).toBe(true);
  expect(isStale({ lastFetched: now - 10 * 60_000 }, now)).toBe(false);
  expect(isStale({ lastFetched: now - 16 * 60_000 }, now)).toBe(true);
});

it('builds a parent address only from a real issue key, and shows pictures only over https', () => {
  expect(parentIssueAddress('https://acme.atlassian.net:443/browse/A-2', 'A-1')).toBe('https://acme.atlassian.net/browse/A-1');
  for (const key of ['../x', 'A-1?x', 'a-1', 'A1', '']) expect(parentIssueAddress('https://acme.atlassian.net/browse/A-2', key), key).toBeNull();
  expect(httpsImage('https://a/i.png')).toBe('https://a/i.png');
  expect([httpsImage('http://a/i.png'), httpsImage('javascript:x'), httpsImage(null)]).toEqual([null, null, null]);
});
