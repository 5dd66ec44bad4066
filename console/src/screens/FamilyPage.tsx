import { useState, type FormEvent } from "react";
import { Mail, UserRound, Users } from "lucide-react";
import type { ConsoleApi, FamilyMember, Result } from "../api";
import { DoneLine, ErrorBox } from "../components/Notice";
import { clockText, dateKey, shortDate } from "../format";
import { PageErrors } from "../pageErrors";
import { useResource } from "../useResource";

interface Props {
  api: ConsoleApi;
  onSignedOut: (message: string) => void;
  /** After the guardian left the family. */
  onLeft: () => void;
}

const when = (iso: string) => {
  const at = new Date(iso);
  return `${shortDate(dateKey(at))} ${clockText(at)}`;
};

export function FamilyPage(props: Props) {
  return (
    <section className="page">
      <PageErrors>
        <Family {...props} />
      </PageErrors>
    </section>
  );
}

function Family({ api, onSignedOut, onLeft }: Props) {
  const family = useResource("family", () => api.family(), onSignedOut);
  const [email, setEmail] = useState("");
  const [error, setError] = useState("");
  const [done, setDone] = useState("");
  const [confirming, setConfirming] = useState<string | null>(null);

  async function act<T>(run: () => Promise<Result<T>>, doneText: string): Promise<boolean> {
    const result = await run();
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      setDone("");
      return false;
    }
    setError("");
    setDone(doneText);
    await family.reload();
    return true;
  }

  async function invite(event: FormEvent) {
    event.preventDefault();
    const address = email.trim();
    if (await act(() => api.invite(address), `${address}(으)로 초대 메일을 보냈습니다. 7일 안에 수락해야 합니다.`)) setEmail("");
  }

  async function remove(member: FamilyMember) {
    setConfirming(null);
    const left = await act(
      () => api.removeMember(member.guardianId),
      member.isSelf ? "가족에서 나왔습니다." : `${member.email} 보호자를 가족에서 내보냈습니다.`,
    );
    if (left && member.isSelf) onLeft();
  }

  const data = family.data;
  return (
    <>
      <div className="page-head">
        <h1>
          <Users size={22} aria-hidden="true" /> 가족
        </h1>
      </div>
      <p className="muted">가족의 보호자는 모두 같은 PC를 보고 관리합니다. 누가 무엇을 바꿨는지는 PC의 이벤트에 남습니다.</p>
      <ErrorBox text={error} focus />
      <DoneLine text={done} />
      {data && (
        <>
          <section className="card" aria-labelledby="members-title">
            <h2 id="members-title">보호자 {data.members.length}명</h2>
            <ul className="member-list">
              {data.members.map((m) => (
                <li key={m.guardianId} className="member-row">
                  <UserRound size={18} aria-hidden="true" />
                  <span className="member-main">
                    <strong>{m.email}</strong>
                    {m.isSelf && <span className="tag">나</span>}
                    <span className="muted">{when(m.joinedAt)}부터</span>
                  </span>
                  {confirming === m.guardianId ? (
                    <span className="button-row">
                      <button type="button" className="danger-button" onClick={() => void remove(m)}>
                        {m.isSelf ? "정말 나가기" : "정말 내보내기"}
                      </button>
                      <button type="button" className="secondary-button" onClick={() => setConfirming(null)}>
                        취소
                      </button>
                    </span>
                  ) : (
                    <button
                      type="button"
                      className="secondary-button"
                      aria-label={m.isSelf ? "가족에서 나가기" : `${m.email} 내보내기`}
                      onClick={() => setConfirming(m.guardianId)}
                    >
                      {m.isSelf ? "가족에서 나가기" : "내보내기"}
                    </button>
                  )}
                </li>
              ))}
            </ul>
          </section>
          <form className="card form-stack" aria-labelledby="invite-title" onSubmit={(e) => void invite(e)}>
            <h2 id="invite-title">보호자 초대</h2>
            <p className="muted">초대받은 사람은 메일의 링크로 가입하거나 로그인한 뒤 초대를 수락합니다.</p>
            <div className="button-row">
              <label className="inline-field grow">
                <span>이메일</span>
                <input type="email" required value={email} onChange={(e) => setEmail(e.target.value)} />
              </label>
              <button type="submit" className="primary-button">
                <Mail size={16} aria-hidden="true" />
                초대 보내기
              </button>
            </div>
          </form>
          <section className="card" aria-labelledby="invitations-title">
            <h2 id="invitations-title">보낸 초대</h2>
            {data.invitations.length === 0 && <p className="muted">기다리는 초대가 없습니다.</p>}
            <ul className="member-list">
              {data.invitations.map((i) => (
                <li key={i.id} className="member-row">
                  <Mail size={18} aria-hidden="true" />
                  <span className="member-main">
                    <strong>{i.email}</strong>
                    <span className="muted">{when(i.expiresAt)}까지 유효</span>
                  </span>
                  <button
                    type="button"
                    className="secondary-button"
                    aria-label={`${i.email} 초대 취소`}
                    onClick={() => void act(() => api.cancelInvitation(i.id), `${i.email} 초대를 취소했습니다.`)}
                  >
                    초대 취소
                  </button>
                </li>
              ))}
            </ul>
          </section>
        </>
      )}
    </>
  );
}
